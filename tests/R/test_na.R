# Missing values: an na.action drops or refuses rows as in lm(), and
# predict() gives NA to rows it cannot route, or applies its own na.action.
library(Dulmet)

air <- airquality[1:60, c("Ozone", "Solar.R", "Wind", "Temp")]
ok <- complete.cases(air)
complete <- air[ok, ]

# The default drops incomplete rows: the tree is the one of the complete
# rows, the dropped rows are recorded as lm() records them and print
# counts them.
fit <- dulmet(Ozone ~ ., air, maxdepth = 3)
ref <- dulmet(Ozone ~ ., complete, maxdepth = 3)
expect_identical(fit$frame, ref$frame)
expect_identical(fit$risk, ref$risk)
expect_identical(nobs(fit), sum(ok))
expect_inherits(fit$na.action, "omit")
expect_identical(unname(as.vector(fit$na.action)), which(!ok))
expect_true(any(grepl(sprintf("(%d observations deleted due to missingness)", sum(!ok)),
                      capture.output(print(fit)), fixed = TRUE)))
expect_false(any(grepl("deleted", capture.output(print(ref)))))
mfit <- dulmet_fit(air[-1], air$Ozone, maxdepth = 3)
expect_identical(mfit$frame, fit$frame)
expect_identical(unname(as.vector(mfit$na.action)), which(!ok))

# na.exclude pads fitted values, residuals and training predictions with NA
# at the dropped rows.
ex <- dulmet(Ozone ~ ., air, maxdepth = 3, na.action = na.exclude)
padded <- list(fitted = fitted(ex), residuals = residuals(ex), predict = predict(ex),
               node = predict(ex, type = "node"))
for (name in names(padded)) {
  expect_identical(length(padded[[name]]), nrow(air), info = name)
  expect_identical(unname(which(is.na(padded[[name]]))), which(!ok), info = name)
}
expect_equal(unname(fitted(ex)[ok]), unname(fitted(ref)))
expect_equal(unname(residuals(ex)[ok]), complete$Ozone - unname(fitted(ref)))

# predict(): a row is NA exactly when a split on its path meets a missing
# value; na.omit and na.exclude drop or pad the incomplete rows instead.
new <- air[1:12, -1]
new$Wind[c(2, 7)] <- NA
nodes <- predict(fit, new, type = "node")
on_path <- function(row) {
  k <- 1L
  while (fit$frame$var[k] > 0L) {
    v <- new[[names(fit$predictors)[fit$frame$var[k]]]][row]
    if (is.na(v)) return(TRUE)
    k <- if (v <= fit$rules[[k]]$threshold) fit$frame$left[k] else fit$frame$right[k]
  }
  FALSE
}
expect_identical(is.na(nodes), vapply(seq_len(nrow(new)), on_path, NA))
expect_true(any(!is.na(nodes) & !complete.cases(new)))
full <- complete.cases(new)
expect_identical(unname(predict(fit, new, type = "node", na.action = na.omit)), nodes[full])
excluded <- predict(fit, new, na.action = na.exclude)
expect_identical(length(excluded), nrow(new))
expect_identical(unname(which(is.na(excluded))), which(!full))

# A column of NA alone reads as logical; it routes as missing, not as an
# error of type, and a column that is not there is named.
blank <- data.frame(Solar.R = c(NA, NA), Wind = NA, Temp = NA)
expect_true(all(is.na(predict(fit, blank))))
expect_error(predict(fit, air["Wind"]), "'newdata' lacks the predictors Solar.R, Temp")

# The data sets a new user tries first fit at once, dropping their
# incomplete rows.
if (requireNamespace("rpart", quietly = TRUE)) {
  sets <- list(cu.summary = Mileage ~ Price + Country + Type,
               car90 = Price ~ Country + Type + Weight + HP)
  for (name in names(sets)) {
    env <- new.env()
    utils::data(list = name, package = "rpart", envir = env)
    data <- env[[name]]
    used <- complete.cases(data[all.vars(sets[[name]])])
    fit <- dulmet(sets[[name]], data, maxdepth = 3)
    expect_identical(nobs(fit), sum(used), info = name)
    expect_identical(length(predict(fit, data)), nrow(data), info = name)
  }
}
