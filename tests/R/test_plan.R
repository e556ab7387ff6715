# The steps a request's plan runs, by name: the smallest-tree step only
# where a smaller tree can be sought and the first search does not give it,
# the path and its folds only for paths.
library(Dulmet)

plan_names <- function(...) {
  options <- Dulmet:::fit_options(...)
  request <- Dulmet:::check_request_options(options)
  job <- Dulmet:::new_job(as.list(iris[1:4]), iris$Species, "Species", NULL, NULL, options,
                          request, Dulmet:::new_watch(NULL, FALSE))
  names(Dulmet:::fit_plan(job))
}
loss <- matrix(c(0, 1, 1, 3, 0, 1, 1, 4, 0), 3)
cases <- list(
  # Misclassification by depth: the search that counts leaves does both.
  "depth, misclassification" = list(args = list(maxdepth = 3), steps = "first tree"),
  "depth, losses" = list(args = list(maxdepth = 3, loss = loss),
                         steps = c("first tree", "smallest tree")),
  "depth, smallest = FALSE" = list(args = list(maxdepth = 3, loss = loss, smallest = FALSE),
                                   steps = "first tree"),
  "size" = list(args = list(maxsize = 4), steps = c("first tree", "smallest tree")),
  # A bound of the user's keeps the tree the bounded search returns.
  "size with boundh" = list(args = list(maxsize = 4, boundh = 10), steps = "first tree"),
  "branch and bound" = list(args = list(maxsize = 4, bb = TRUE),
                            steps = c("first tree", "smallest tree")),
  "path" = list(args = list(maxdepth = 3, all = TRUE),
                steps = c("first tree", "smallest tree", "path")),
  "path with folds" = list(args = list(maxsize = 4, all = TRUE, xval = 3, smallest = FALSE),
                           steps = c("first tree", "path", "folds")))
for (name in names(cases))
  expect_identical(do.call(plan_names, cases[[name]]$args), cases[[name]]$steps, info = name)

# Where the library does not count leaves (a factor predictor), the first
# step falls back on the first tree and the size searches, and the fit is
# still the smallest of its risk.
fx <- data.frame(s = factor(iris$Species), iris[1:2])
fy <- factor(iris$Petal.Width > 1.3)
small <- dulmet_fit(fx, fy, maxdepth = 3, threads = 1)
first <- dulmet_fit(fx, fy, maxdepth = 3, smallest = FALSE, threads = 1)
sized <- dulmet_fit(fx, fy, maxdepth = 3, maxsize = sum(small$frame$var == 0L) - 1L, threads = 1)
expect_identical(small$risk, first$risk)
expect_true(sum(small$frame$var == 0L) < sum(first$frame$var == 0L))  # the fixture has a smaller tree
expect_true(sized$risk > small$risk)
