# The smallest optimal tree: the same risk as the search's first optimal
# tree, no more leaves, and no tree of fewer leaves within the limits
# reaches that risk.
library(Dulmet)

leaves <- function(fit) sum(fit$frame$var == 0L)
# The tree is what it claims: the leaves' risks add up to its risk and the
# user's values reach the leaves found on the codes.
consistent <- function(fit, data, info) {
  expect_equal(sum(fit$frame$risk[fit$frame$var == 0L]), fit$risk, info = info)
  expect_identical(predict(fit, data, type = "node"), fit$frame$node[fit$where], info = info)
}

loss <- matrix(c(0, 1, 1, 3, 0, 1, 1, 4, 0), 3)
cases <- list(
  "classification, depth 4" = list(Species ~ ., iris, list(maxdepth = 4)),
  "regression, depth 3" = list(mpg ~ ., mtcars, list(maxdepth = 3)),
  "expected risk, depth 3" = list(Species ~ ., iris, list(maxdepth = 3, loss = loss)),
  "leaf limit" = list(Species ~ ., iris, list(maxsize = 9, maxdepth = 4)),
  "branch and bound" = list(Species ~ ., iris, list(maxsize = 9, maxdepth = 4, bb = TRUE)),
  "factors, sorted scan" = list(breaks ~ wool + tension, warpbreaks, list(maxdepth = 4, sorted = TRUE)))
shrunk <- 0L
for (name in names(cases)) {
  cs <- cases[[name]]
  first <- do.call(dulmet, c(list(cs[[1]], cs[[2]], smallest = FALSE), cs[[3]]))
  small <- do.call(dulmet, c(list(cs[[1]], cs[[2]]), cs[[3]]))
  expect_equal(small$risk, first$risk, tolerance = 1e-12, info = name)
  expect_true(leaves(small) <= leaves(first), info = name)
  expect_true(max(small$frame$depth) <= small$control$maxdepth, info = name)
  consistent(small, cs[[2]], name)
  shrunk <- shrunk + (leaves(small) < leaves(first))
  if (!isTRUE(cs[[3]]$sorted) && leaves(small) > 1L) {
    limits <- cs[[3]][c("maxdepth", "loss")]
    fewer <- do.call(dulmet, c(list(cs[[1]], cs[[2]], maxsize = leaves(small) - 1L,
                                    smallest = FALSE), limits[!vapply(limits, is.null, NA)]))
    expect_true(fewer$risk > small$risk * (1 + 1e-9), info = name)
  }
}
# The fixtures include trees that carry splits buying nothing.
expect_true(shrunk >= 2L)

# Along the paths, tree k is the smallest optimal tree of limit k, the
# same as a fit with that limit.
depth_path <- dulmet(Species ~ ., iris, maxdepth = 4, all = TRUE)
first_path <- dulmet(Species ~ ., iris, maxdepth = 4, all = TRUE, smallest = FALSE)
for (k in 1:4) {
  expect_identical(depth_path[[k]]$frame, dulmet(Species ~ ., iris, maxdepth = k)$frame, info = k)
  expect_identical(depth_path[[k]]$risk, first_path[[k]]$risk, info = k)
  expect_true(leaves(depth_path[[k]]) <= leaves(first_path[[k]]), info = k)
}
size_path <- dulmet(Species ~ ., iris, maxsize = 9, maxdepth = 4, all = TRUE)
risks <- vapply(size_path, `[[`, 0, "risk")
for (S in 1:9) {
  expect_identical(leaves(size_path[[S]]), min(which(risks == risks[S])), info = S)
}

# The smallest tree is the leaf-limited search's tree at the first budget
# whose risk reaches the first tree's (within the tolerance of the root's
# risk), found here budget by budget through fits of their own.
budget_by_budget <- function(formula, data, limits) {
  first <- do.call(dulmet, c(list(formula, data, smallest = FALSE), limits))
  tol <- 1e-12 * abs(dulmet(formula, data, maxdepth = 1, smallest = FALSE)$risk)
  depth <- if (is.null(limits$maxdepth)) first$control$maxdepth else limits$maxdepth
  others <- limits[setdiff(names(limits), c("maxsize", "maxdepth"))]
  for (S in seq_len(leaves(first) - 1L)) {
    fit <- do.call(dulmet, c(list(formula, data, maxsize = S, maxdepth = depth, smallest = FALSE),
                             others))
    if (fit$risk <= first$risk + tol) return(fit)
  }
  first
}
set.seed(11)
noisy <- data.frame(a = rnorm(300), b = rnorm(300), c = runif(300), d = rexp(300))
noisy$y <- factor((noisy$a > 0.3) + (noisy$b * noisy$c > 0.2) + (noisy$d > 1.5))
noisy$y[sample(300, 30)] <- "0"
# A response set by b alone, whose sums round: the first tree splits a
# (tried first) at no gain.
set.seed(8)
buys_nothing <- data.frame(a = 1:24, b = sample(1:4, 24, TRUE), c = runif(24))
buys_nothing$y <- 3 * (buys_nothing$b > 2) + 0.1 * (buys_nothing$c > 0.7) * (buys_nothing$b > 2)
fits <- list(
  "classification, depth 3" = list(Species ~ ., iris, list(maxdepth = 3)),
  "classification, depth 4" = list(Species ~ ., iris, list(maxdepth = 4)),
  "classification, depth 5" = list(Species ~ ., iris, list(maxdepth = 5)),
  "one continuous predictor, depth 4" = list(feed ~ weight, chickwts, list(maxdepth = 4)),
  "continuous predictors, depth 3" = list(y ~ ., noisy, list(maxdepth = 3)),
  "continuous predictors, depth 4" = list(y ~ ., noisy[1:150, ], list(maxdepth = 4)),
  "whole numbers, depth 5" = list(factor(cyl) ~ ., mtcars, list(maxdepth = 5)),
  "a factor predictor" = list(tension ~ breaks + wool, warpbreaks, list(maxdepth = 4)),
  "minimum node size, depth 5" = list(Species ~ ., iris, list(maxdepth = 5, minnodesize = 3)),
  "homogeneity stop" = list(Species ~ ., iris, list(maxdepth = 5, minh = 0.05)),
  "two classes, depth 4" = list(factor(case) ~ age + parity + induced + spontaneous, infert,
                                list(maxdepth = 4)),
  "expected risk, depth 4" = list(Species ~ ., iris, list(maxdepth = 4, loss = loss)),
  "priors, depth 3" = list(Species ~ ., iris, list(maxdepth = 3, prior = c(0.2, 0.3, 0.5))),
  "minimum node size" = list(Species ~ ., iris, list(maxdepth = 4, minnodesize = 5)),
  "leaf limit" = list(Species ~ ., iris, list(maxsize = 9, maxdepth = 4)),
  "leaf limit above the fewest" = list(Species ~ ., iris, list(maxsize = 10, maxdepth = 5)),
  "leaf limit below the fewest" = list(Species ~ ., iris, list(maxsize = 5, maxdepth = 6)),
  "leaf limit, continuous" = list(y ~ ., noisy[1:120, ], list(maxsize = 7, maxdepth = 4)),
  "leaf limit, branch and bound" = list(Species ~ ., iris, list(maxsize = 8, maxdepth = 4,
                                                                 bb = TRUE)),
  "regression, depth 3" = list(mpg ~ ., mtcars, list(maxdepth = 3)),
  "regression, depth 4" = list(mpg ~ ., mtcars, list(maxdepth = 4)),
  "regression, fewer leaves than the first tree" = list(mpg ~ wt + hp + disp, mtcars,
                                                        list(maxdepth = 6)),
  "regression, splits that buy nothing" = list(y ~ ., buys_nothing, list(maxdepth = 4)),
  "regression, minimum node size" = list(y ~ ., buys_nothing, list(maxdepth = 4, minnodesize = 3)),
  "regression, homogeneity stop" = list(mpg ~ ., mtcars, list(maxdepth = 4, minh = 0.01)),
  "regression, leaf limit" = list(y ~ ., buys_nothing, list(maxsize = 5, maxdepth = 4)))
for (name in names(fits)) {
  cs <- fits[[name]]
  small <- do.call(dulmet, c(list(cs[[1]], cs[[2]]), cs[[3]]))
  want <- budget_by_budget(cs[[1]], cs[[2]], cs[[3]])
  expect_identical(small$frame, want$frame, info = name)
  expect_identical(small$risk, want$risk, info = name)
}

# Along a depth path of sums of squares, tree k is the leaf-limited
# search's tree at the first budget that reaches limit k's risk, as a fit
# at that limit finds it budget by budget; from the limit where the first
# tree carries splits that buy nothing on.
regression_path <- dulmet(mpg ~ wt + hp + disp, mtcars, maxdepth = 6, all = TRUE)
for (k in 1:6) {
  want <- budget_by_budget(mpg ~ wt + hp + disp, mtcars, list(maxdepth = k))
  expect_identical(regression_path[[k]]$frame, want$frame, info = k)
  expect_identical(regression_path[[k]]$risk, want$risk, info = k)
}
