# One convention everywhere: class probabilities over every level of the
# response, depth in levels of nodes (the root at 1), and path risks
# printed to their true digits.
library(Dulmet)

# Training rows that lack a class, first, inside and last among the levels.
lacking <- list(
  "no setosa" = list(iris[51:150, ], "setosa"),
  "no versicolor" = list(iris[-(51:100), ], "versicolor"),
  "no virginica" = list(iris[1:100, ], "virginica"))
for (name in names(lacking)) {
  data <- lacking[[name]][[1]]
  absent <- lacking[[name]][[2]]
  fit <- dulmet(Species ~ ., data, maxdepth = 3)
  cls <- predict(fit, iris, type = "class")
  prob <- predict(fit, iris, type = "prob")
  expect_identical(colnames(prob), levels(iris$Species), info = name)
  expect_identical(unname(prob[, absent]), rep(0, 150), info = name)
  expect_identical(colnames(prob)[max.col(prob, "first")], as.character(cls), info = name)
  # Each column is the share of its class among the leaf's training rows.
  leaf <- predict(fit, type = "node")
  share <- prop.table(table(leaf, data$Species), 1L)
  at <- match(predict(fit, iris, type = "node"), as.numeric(rownames(share)))
  expect_equal(unname(prob), unname(unclass(share)[at, ]), info = name)
  m <- predict(fit, iris, type = "matrix")
  expect_identical(colnames(m), c("class", paste0("n.", levels(iris$Species)),
                                  paste0("p.", levels(iris$Species)), "nodeprob"), info = name)
  expect_identical(levels(iris$Species)[m[, "class"]], as.character(cls), info = name)
  expect_identical(unname(m[, paste0("p.", levels(iris$Species))]), unname(prob), info = name)
}

# Two factor responses, each over its own levels.
two <- data.frame(a = iris$Species, b = factor(ifelse(iris$Sepal.Width > 3, "wide", "narrow"),
                                               levels = c("narrow", "middle", "wide")))
both <- dulmet_fit(iris[1:100, 1:4], two[1:100, ], maxdepth = 2)
probs <- predict(both, iris, type = "prob")
expect_identical(lapply(probs, colnames), lapply(two, levels))
expect_identical(unname(probs$b[, "middle"]), rep(0, 150))

# Depth: the root is at 1, every child one below its parent, and print,
# summary and the path table read the same numbers.
depths <- list(
  "classification" = list(Species ~ ., iris, list(maxdepth = 4)),
  "regression" = list(mpg ~ ., mtcars, list(maxdepth = 3)),
  "size-limited" = list(mpg ~ ., mtcars, list(maxsize = 4)),
  "root alone" = list(mpg ~ ., mtcars, list(maxdepth = 1)))
for (name in names(depths)) {
  cs <- depths[[name]]
  fit <- do.call(dulmet, c(list(cs[[1]], cs[[2]]), cs[[3]]))
  fr <- fit$frame
  expect_identical(fr$depth[1L], 1L, info = name)
  expect_identical(fr$depth[-1L], fr$depth[fr$parent[-1L]] + 1L, info = name)
  expect_true(max(fr$depth) <= fit$control$maxdepth, info = name)
  expect_identical(summary(fit)$depth, max(fr$depth), info = name)
  lines <- grep("^ *[0-9]+\\) ", capture.output(print(fit)), value = TRUE)
  indent <- nchar(sub("[0-9].*", "", lines))
  expect_identical(as.integer(indent), 2L * (fr$depth - 1L), info = name)
}
path <- dulmet(Species ~ ., iris, maxdepth = 4, all = TRUE)
expect_identical(Dulmet:::path_table(path)$depth, vapply(path, function(t) max(t$frame$depth), 0L,
                                          USE.NAMES = FALSE))
expect_identical(Dulmet:::path_table(path)$depth, 1:4)

# Printed path risks are the risks rounded to the digits shown, not
# rounded first and padded with zeros.
printed_columns <- function(path) {
  out <- capture.output(print(path))
  head <- grep("^ *max(depth|size) ", out)
  rows <- out[head + seq_along(path)]
  cells <- do.call(rbind, strsplit(trimws(rows), " +"))
  colnames(cells) <- strsplit(trimws(out[head]), " +")[[1L]]
  cells
}
close_to_shown <- function(shown, value) {
  decimals <- nchar(sub("^[^.]*\\.?", "", shown))
  abs(as.numeric(shown) - value) <= 0.5 * 10^-decimals * (1 + 1e-9)
}
set.seed(2)
paths <- list(
  "regression" = dulmet(mpg ~ ., mtcars, maxdepth = 4, all = TRUE),
  "expected risk" = dulmet(Species ~ ., iris, maxdepth = 3, all = TRUE, prior = c(1, 2, 4)),
  "sizes" = dulmet(mpg ~ ., mtcars, maxsize = 5, all = TRUE),
  "cross-validated" = dulmet(Species ~ ., iris, maxdepth = 3, all = TRUE, xval = 4,
                             loss = matrix(c(0, 1, 7, 1, 0, 1, 1, 3, 0), 3)))
for (name in names(paths)) {
  p <- paths[[name]]
  cells <- printed_columns(p)
  cv <- attr(p, "cv")
  values <- cbind(risk = vapply(p, `[[`, 0, "risk"), if (!is.null(cv)) as.matrix(cv))
  for (col in colnames(values))
    expect_true(all(close_to_shown(cells[, col], values[, col])), info = paste(name, col))
}
