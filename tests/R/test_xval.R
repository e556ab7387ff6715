# Choosing the limit by cross-validation: folds stratified by class and
# seeded by set.seed, the cross-validated risks and their standard errors
# recomputed by refitting each fold by hand, and the selection rules.
library(Dulmet)

set.seed(42)
path <- dulmet(Species ~ ., iris, maxdepth = 3, all = TRUE, xval = 5)
set.seed(42)
again <- dulmet(Species ~ ., iris, maxdepth = 3, all = TRUE, xval = 5)
folds <- attr(path, "folds")
expect_identical(attr(again, "folds"), folds)
expect_identical(attr(again, "cv"), attr(path, "cv"))
expect_true(all(table(folds, iris$Species) == 10L))

# Each object's loss under the tree of limit k fitted without its fold.
by_hand <- function(formula, data, folds, limits, loss_of) {
  sapply(seq_along(limits), function(k) {
    out <- double(nrow(data))
    for (f in unique(folds)) {
      test <- folds == f
      tree <- do.call(dulmet, c(list(formula, data[!test, ]), limits[[k]]))
      out[test] <- loss_of(tree, data[test, ])
    }
    out
  })
}
check_cv <- function(path, losses, info) {
  cv <- attr(path, "cv")
  expect_equal(cv$xrisk, colSums(losses), info = info)
  expect_equal(cv$xse, sqrt(nrow(losses)) * apply(losses, 2, sd), info = info)
}
wrong <- function(tree, data) as.double(predict(tree, data) != data$Species)
check_cv(path, by_hand(Species ~ ., iris, folds, lapply(1:3, function(k) list(maxdepth = k)),
                       wrong), "misclassification")

# Regression, at random folds.
set.seed(1)
cars <- dulmet(mpg ~ wt + hp + disp, mtcars, maxdepth = 3, all = TRUE, xval = 4)
sq <- function(tree, data) (predict(tree, data) - data$mpg)^2
check_cv(cars, by_hand(mpg ~ wt + hp + disp, mtcars, attr(cars, "folds"),
                       lapply(1:3, function(k) list(maxdepth = k)), sq), "squared errors")

# Expected risk over folds given by the user: each object's loss weighed by
# prior / class count of the full data (here 1 / n, the priors being the
# class shares); a leaf-limited path.
loss <- matrix(c(0, 1, 1, 4, 0, 1, 1, 6, 0), 3, byrow = TRUE)
given <- rep_len(1:3, 150)
costly <- dulmet(Species ~ ., iris, maxsize = 4, maxdepth = 3, loss = loss, all = TRUE,
                 xval = given)
expect_identical(attr(costly, "folds"), given)
cost <- function(tree, data) loss[cbind(as.integer(data$Species), as.integer(predict(tree, data)))] / 150
check_cv(costly, by_hand(Species ~ ., iris, given,
                         lapply(1:4, function(S) list(maxsize = S, maxdepth = 3, loss = loss)),
                         cost), "expected risk")

# Selection: the least cross-validated risk, and the smallest limit within
# one standard error of it; predict, summary and as.party follow it.
cv <- attr(cars, "cv")
best <- which.min(cv$xrisk)
one_se <- min(which(cv$xrisk <= cv$xrisk[best] + cv$xse[best]))
expect_identical(dulmet_select(cars, "min"), cars[[best]])
expect_identical(dulmet_select(cars), cars[[one_se]])
expect_identical(dulmet_select(cars, limit = 2), cars[[2]])
expect_identical(predict(cars, mtcars), predict(cars[[one_se]], mtcars))
expect_identical(predict(cars, mtcars, limit = 1), predict(cars[[1]], mtcars))
expect_identical(summary(cars, rule = "min")$leaves, summary(cars[[best]])$leaves)
# Without cross-validation: the smallest limit of the least training risk.
plain <- dulmet(Species ~ ., iris, maxdepth = 3, all = TRUE)
expect_identical(dulmet_select(plain), plain[[3]])
if (requireNamespace("partykit", quietly = TRUE)) {
  party <- partykit::as.party(cars, limit = 2)
  expect_identical(unname(predict(party, mtcars, type = "node")),
                   as.integer(predict(cars[[2]], mtcars, type = "node")))
}

out <- capture.output(print(cars))
expect_true(any(grepl("xrisk", out)))
expect_true(any(grepl(sprintf("Least xrisk at maxdepth = %d; the smallest maxdepth within one standard error is %d",
                              best, one_se), out, fixed = TRUE)))
png_file <- tempfile(fileext = ".png")
grDevices::png(png_file)
tab <- plot(cars)
grDevices::dev.off()
expect_equal(tab$xrisk, cv$xrisk)

bad <- list(
  "xval without all" = list(quote(dulmet(mpg ~ wt, mtcars, xval = 5)), "use it with all = TRUE"),
  "one fold" = list(quote(dulmet(mpg ~ wt, mtcars, all = TRUE, xval = 1)), "'xval' must be 0, a number of folds"),
  "more folds than objects" = list(quote(dulmet(mpg ~ wt, mtcars, all = TRUE, xval = 40)),
                                   "asks for more folds than the 32 observations"),
  "folds of the wrong length" = list(quote(dulmet(mpg ~ wt, mtcars, all = TRUE, xval = 1:5)),
                                     "one fold for each of the 32 observations"),
  "limit off the path" = list(quote(dulmet_select(cars, limit = 4)), "'limit' must be one of the limits of the path, 1 to 3"),
  "select from a tree" = list(quote(dulmet_select(cars[[1]])), "'path' must come from"))
for (name in names(bad)) expect_error(eval(bad[[name]][[1]]), bad[[name]][[2]], info = name)
