# A depth limit beyond what the rows allow: a node of at most minnodesize
# objects is a leaf and a split keeps at least one object on each side, so
# the tree searched at nobs - minnodesize + 1 levels is the tree asked
# for, from a record of that depth instead of 2^maxdepth - 1 nodes.
library(Dulmet)

ten <- mtcars[1:10, c("mpg", "wt", "hp", "qsec")]
at_rows <- dulmet(mpg ~ ., ten, maxdepth = 10)
for (maxdepth in c(24, 31)) {
  deep <- dulmet(mpg ~ ., ten, maxdepth = maxdepth)
  info <- paste("maxdepth", maxdepth)
  expect_identical(deep$frame, at_rows$frame, info = info)
  expect_identical(deep$risk, at_rows$risk, info = info)
  expect_identical(deep$control$maxdepth, as.integer(maxdepth), info = info)
  expect_identical(deep$control$ntreevalues, as.integer(5 * (2^10 - 1)), info = info)
}
# minnodesize 3 leaves at most 8 levels.
expect_identical(dulmet(mpg ~ ., ten, maxdepth = 20, minnodesize = 3)$frame,
                 dulmet(mpg ~ ., ten, maxdepth = 8, minnodesize = 3)$frame)
expect_identical(dulmet(mpg ~ ., ten, maxdepth = 20, minnodesize = 3)$control$ntreevalues,
                 as.integer(5 * (2^8 - 1)))

# All limits: the path keeps one tree per limit asked for; the limits
# beyond the rows repeat the deepest tree.
path <- dulmet(mpg ~ ., ten, maxdepth = 13, all = TRUE)
expect_identical(length(path), 13L)
at_rows_path <- dulmet(mpg ~ ., ten, maxdepth = 10, all = TRUE)
for (k in 1:10) expect_identical(path[[k]]$frame, at_rows_path[[k]]$frame, info = k)
for (k in 11:13) {
  expect_identical(path[[k]]$frame, path[[10]]$frame, info = k)
  expect_identical(path[[k]]$control$maxdepth, k, info = k)
}

# Where the rows allow it, the record bound of 2^31 values still holds.
expect_error(dulmet(mpg ~ ., mtcars, maxdepth = 29), "'maxdepth' is too large")
expect_error(dulmet(mpg ~ ., mtcars, maxdepth = 25, all = TRUE), "'maxdepth' is too large")
