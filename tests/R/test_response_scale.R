# A numeric response far from zero or of any size gives the tree and risk
# of the same response near zero, on the user's scale. The responses are
# multiples of 1/8 below 2^9, so adding an offset up to 1e12 keeps them
# exact and the fits see the same data, only moved.
library(Dulmet)

set.seed(11)
n <- 60
d <- data.frame(x1 = round(runif(n) * 50), x2 = runif(n), g = factor(sample(letters[1:4], n, TRUE)))
base <- round(8 * (10 * (d$x1 > 20) + 6 * (d$g %in% c("a", "c")) + 4 * d$x2 + rnorm(n))) / 8
other <- round(8 * (3 * (d$x2 > 0.4) + rnorm(n))) / 8
stopifnot(all(abs(base) < 2^9), all(abs(other) < 2^9))

shape <- function(fit) fit$frame[c("var", "index", "left", "right", "n")]
near <- function(got, want, tol) all(abs(got - want) <= tol * max(abs(want)))
# Values of the first response column moved by the offset, all scaled.
moved_by <- function(v, offset, scale) {
  m <- as.matrix(v)
  m[, 1L] <- m[, 1L] + offset
  m * scale
}

moves <- list("offset 0" = c(0, 1), "offset 1e6" = c(1e6, 1), "offset 1e8" = c(1e8, 1),
              "offset 1e10" = c(1e10, 1), "offset 1e12" = c(1e12, 1),
              "scale 1e-150" = c(0, 1e-150), "scale 1e150" = c(0, 1e150))
# Each fit gets the first response column, the second one and the square
# of the scale, by which risks grow.
fits <- list(
  "depth-limited" = function(y, y2, unit2) dulmet_fit(d, y, maxdepth = 3),
  "size-limited" = function(y, y2, unit2) dulmet_fit(d, y, maxsize = 4),
  "size-limited with a bound" = function(y, y2, unit2)
    dulmet_fit(d, y, maxsize = 3, boundh = 320 * unit2),
  "path of depths" = function(y, y2, unit2) dulmet_fit(d, y, maxdepth = 3, all = TRUE),
  "two response columns" = function(y, y2, unit2)
    dulmet_fit(d, cbind(a = y, b = y2), maxdepth = 3))
for (fname in names(fits)) {
  plain <- fits[[fname]](base, other, 1)
  plain_trees <- if (inherits(plain, "dulmet_path")) unclass(plain) else list(plain)
  for (mname in names(moves)) {
    offset <- moves[[mname]][1L]
    scale <- moves[[mname]][2L]
    # The second response column moves only by the scale, as the risk does.
    moved <- fits[[fname]]((base + offset) * scale, other * scale, scale^2)
    moved_trees <- if (inherits(moved, "dulmet_path")) unclass(moved) else list(moved)
    expect_identical(length(moved_trees), length(plain_trees), info = paste(fname, mname))
    for (k in seq_along(plain_trees)) {
      info <- sprintf("%s, %s, tree %d", fname, mname, k)
      a <- plain_trees[[k]]
      b <- moved_trees[[k]]
      expect_identical(shape(b), shape(a), info = info)
      expect_true(abs(b$risk - a$risk * scale^2) <= 1e-9 * a$risk * scale^2, info = info)
      expect_true(near(b$frame$risk, a$frame$risk * scale^2, 1e-9), info = info)
      expect_true(isTRUE(b$optimal), info = info)
    }
    # Predictions and fitted values move with the response; residuals stay
    # as they were, up to the digits the offset itself takes.
    info <- paste(fname, mname)
    a <- plain_trees[[1L]]
    b <- moved_trees[[1L]]
    expect_true(near(as.matrix(fitted(b)), moved_by(fitted(a), offset, scale), 1e-12), info = info)
    expect_true(near(as.matrix(predict(b, d[1:5, ])), moved_by(predict(a, d[1:5, ]), offset, scale),
                     1e-12), info = info)
    expect_true(all(abs(as.matrix(residuals(b)) - as.matrix(residuals(a)) * scale) <=
                      1e-12 * (offset + max(abs(base))) * scale), info = info)
  }
}

# A response whose risks exceed the double range on its own scale: the fit
# says what it can and is not labelled optimal.
huge <- mtcars$mpg * 1e155
expect_warning(fit <- dulmet_fit(mtcars[-1], huge, maxdepth = 3), "which no tree can have")
expect_false(fit$optimal)
expect_true(any(grepl("not proven optimal, its risk out of range", capture.output(print(fit)))))
expect_identical(shape(fit), shape(dulmet_fit(mtcars[-1], mtcars$mpg, maxdepth = 3)))
