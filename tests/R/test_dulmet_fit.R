# Fitted trees against the data: the reported risk is the risk of the
# returned tree recomputed here, the fitted leaves are where predict()
# sends the training data, and no greedy tree of the same depth does better.
library(Dulmet)

# Risk of one leaf from its objects, by the measure the fit used.
leaf_risk <- function(fit, y, obj) {
  resp <- fit$response
  if (resp$measure == 0L) {
    y <- as.matrix(y)[obj, , drop = FALSE]
    return(sum(sweep(y, 2L, colMeans(y))^2))
  }
  y <- as.data.frame(y)
  total <- 0
  for (k in seq_along(y)) {
    lev <- resp$levels[[k]]
    f <- table(factor(y[[k]][obj], levels = lev))
    if (resp$measure == 1L) {
      total <- total + length(obj) - max(f)
    } else {
      N <- table(factor(y[[k]], levels = lev))
      w <- as.vector(f) * resp$prior[[k]] / as.vector(N)
      total <- total + min(w %*% resp$loss[[k]])
    }
  }
  total
}

check_fit <- function(fit, data, y, info) {
  leaves <- which(fit$frame$var == 0L)
  risks <- vapply(leaves, function(k) leaf_risk(fit, y, which(fit$where == k)), 0)
  if (fit$response$measure == 1L) {
    expect_identical(fit$frame$risk[leaves], risks, info = info)
  } else {
    expect_equal(fit$frame$risk[leaves], risks, tolerance = 1e-9, info = info)
  }
  expect_equal(fit$risk, sum(risks), tolerance = 1e-9, info = info)
  expect_identical(fit$frame$n[leaves], tabulate(fit$where, nrow(fit$frame))[leaves],
                   info = info)
  # Routing the user's values reaches the leaves found on the codes.
  expect_identical(predict(fit, data, type = "node"), fit$frame$node[fit$where], info = info)
}

iris_loss <- matrix(c(0, 1, 1,
                      4, 0, 1,
                      1, 6, 0), 3, byrow = TRUE)
cars2 <- cbind(mpg = mtcars$mpg, qsec = mtcars$qsec)
two_classes <- data.frame(species = iris$Species, long = factor(iris$Sepal.Length > 5.8))
cases <- list(
  "misclassification, depth 3" = list(Species ~ ., iris, list(maxdepth = 3)),
  "squared errors, depth 3" = list(mpg ~ ., mtcars, list(maxdepth = 3)),
  "two numeric responses" = list(cbind(mpg, qsec) ~ ., mtcars, list(maxdepth = 2)),
  "expected risk, loss only" = list(Species ~ ., iris, list(maxdepth = 2, loss = iris_loss)),
  "expected risk, prior only" = list(Species ~ ., iris, list(maxdepth = 3, prior = c(0.2, 0.3, 0.5))),
  "expected risk, both" = list(Species ~ Sepal.Length + Sepal.Width, iris,
                               list(maxdepth = 3, prior = c(1, 1, 2), loss = iris_loss)),
  "factor predictors" = list(breaks ~ wool + tension, warpbreaks, list(maxdepth = 3)),
  "sorted scan" = list(len ~ supp + dose, ToothGrowth, list(maxdepth = 3, sorted = TRUE)),
  "minimum node size" = list(mpg ~ ., mtcars, list(maxdepth = 3, minnodesize = 5)),
  "size limit" = list(mpg ~ wt + hp + cyl, mtcars, list(maxsize = 4)),
  "size limit with branch and bound" = list(mpg ~ wt + hp + cyl, mtcars, list(maxsize = 4, bb = TRUE)))
for (name in names(cases)) {
  cs <- cases[[name]]
  fit <- do.call(dulmet, c(list(cs[[1]], cs[[2]]), cs[[3]]))
  check_fit(fit, cs[[2]], stats::model.response(stats::model.frame(cs[[1]], cs[[2]])), name)
}
fit <- dulmet_fit(iris[1:4], two_classes, maxdepth = 2)
check_fit(fit, iris, two_classes, "two class responses")
three_each <- data.frame(species = iris$Species, size = cut(iris$Sepal.Width, 3))
fit <- dulmet_fit(iris[c(1, 3, 4)], three_each, maxdepth = 2,
                  loss = list(iris_loss, 1 - diag(3)))
check_fit(fit, iris, three_each, "two class responses, expected risk")

# The minimum node size holds in every leaf, in both kinds of search.
for (args in list(list(maxdepth = 3), list(maxsize = 4, maxdepth = 3),
                  list(maxsize = 4, maxdepth = 3, bb = TRUE))) {
  fit <- do.call(dulmet, c(list(mpg ~ ., mtcars, minnodesize = 6), args))
  expect_true(all(fit$frame$n[fit$frame$var == 0L] >= 6), info = deparse(args))
}
# A root that no split of admissible children improves stays alone in
# size mode too, with the root's own risk.
small <- mtcars[1:7, ]
alone <- dulmet(mpg ~ wt, small, maxdepth = 1)
for (args in list(list(maxsize = 3), list(maxsize = 3, bb = TRUE))) {
  fit <- do.call(dulmet, c(list(mpg ~ wt, small, minnodesize = 4), args))
  expect_identical(nrow(fit$frame), 1L, info = deparse(args))
  expect_identical(fit$risk, alone$risk, info = deparse(args))
}

# Branch and bound finds the tree of the plain size search.
plain <- dulmet(Species ~ ., iris, maxsize = 3)
bb <- dulmet(Species ~ ., iris, maxsize = 3, bb = TRUE)
expect_identical(bb$frame, plain$frame)

# Never worse than rpart's greedy tree of the same depth: rpart counts
# depth in edges, so our depth d is its maxdepth d - 1.
if (requireNamespace("rpart", quietly = TRUE)) {
  greedy_risk <- function(formula, data, depth, fit) {
    rp <- rpart::rpart(formula, data, control = rpart::rpart.control(
      cp = 0, minsplit = 2, minbucket = 1, maxdepth = depth - 1, xval = 0,
      maxcompete = 0, maxsurrogate = 0))
    y <- stats::model.response(stats::model.frame(formula, data))
    # Each rpart leaf scored by our measure, labelled as well as it can be.
    sum(vapply(split(seq_along(rp$where), rp$where), function(obj)
      leaf_risk(fit, y, obj), 0))
  }
  compare <- list(
    list(Species ~ ., iris, 3), list(Species ~ ., iris, 2),
    list(mpg ~ ., mtcars, 3), list(Fertility ~ ., swiss, 3),
    list(breaks ~ wool + tension, warpbreaks, 3), list(len ~ ., ToothGrowth, 3),
    list(case ~ age + parity + spontaneous, transform(infert, case = factor(case)), 3))
  for (cs in compare) {
    fit <- dulmet(cs[[1]], cs[[2]], maxdepth = cs[[3]])
    info <- paste(deparse(cs[[1]]), "depth", cs[[3]])
    expect_true(fit$risk <= greedy_risk(cs[[1]], cs[[2]], cs[[3]], fit) + 1e-9, info = info)
  }
  fit <- dulmet(Species ~ ., iris, maxdepth = 2, loss = iris_loss)
  rp_fit <- greedy_risk(Species ~ ., iris, 2, fit)
  expect_true(fit$risk <= rp_fit + 1e-12)
}
