# fitted, residuals, deviance, nobs, variable importance and the "matrix"
# predictions, against values computed by hand and against rpart.
library(Dulmet)

# Six objects, one split at x <= 3: leaves of means 2 and 34/3.
d <- data.frame(x = c(1, 2, 3, 4, 5, 6), z = c(2, 1, 2, 1, 2, 1), y = c(1, 2, 3, 10, 13, 11))
fit <- dulmet(y ~ x + z, d, maxdepth = 2)
means <- rep(c(2, 34 / 3), each = 3)
expect_equal(unname(fitted(fit)), means)
expect_equal(unname(residuals(fit)), d$y - means)
expect_equal(deviance(fit), 2 + 14 / 3)
expect_identical(nobs(fit), 6L)
# The root's squared errors less those of the two leaves.
root_sse <- sum((d$y - mean(d$y))^2)
expect_equal(fit$variable.importance, c(x = root_sse - deviance(fit)))
expect_equal(unname(predict(fit, d, type = "matrix")), means)
expect_error(residuals(fit, type = "prob"), "needs a classification tree")

# Two split levels: x <= 3 at the root takes 137.33 - 2 - 4.67 off, x <= 1
# on the left 2 - 0 - 0.5 and z on the right 4.67 - 0.5 - 0; importance
# sums them by predictor, the largest first.
two <- dulmet(y ~ x + z, d, maxdepth = 3)
expect_identical(names(two$predictors)[two$frame$var[two$frame$var > 0L]], c("x", "x", "z"))
expect_equal(two$variable.importance, c(x = root_sse - 2 - 14 / 3 + 1.5, z = 14 / 3 - 0.5))

# Classification: the misclassified indicator sums to the risk, and one
# minus the leaf's probability of the object's own class.
cls <- dulmet(Species ~ ., iris, maxdepth = 2)
expect_identical(sum(residuals(cls)), cls$risk)
expect_identical(residuals(cls), as.double(predict(cls) != iris$Species))
expect_equal(residuals(cls, type = "prob"), ifelse(iris$Species == "setosa", 0, 0.5))
expect_identical(fitted(cls), predict(cls, iris))
expect_identical(cls$variable.importance, c(Petal.Length = 50))
two_cols <- dulmet(cbind(mpg, qsec) ~ wt + hp, mtcars, maxdepth = 2)
expect_equal(unname(residuals(two_cols)), unname(cbind(mtcars$mpg, mtcars$qsec) - fitted(two_cols)))

if (requireNamespace("rpart", quietly = TRUE)) {
  # One split of squared errors is the same for a greedy tree, and so is
  # its importance when no surrogate counts.
  ctl <- rpart::rpart.control(maxdepth = 1, cp = 0, xval = 0, maxsurrogate = 0,
                              minsplit = 2, minbucket = 1)
  for (f in list(mpg ~ ., Fertility ~ .)) {
    data <- if (identical(f, mpg ~ .)) mtcars else swiss
    rp <- rpart::rpart(f, data, control = ctl)
    ours <- dulmet(f, data, maxdepth = 2)
    expect_equal(ours$variable.importance, rp$variable.importance, info = deparse(f))
  }
  # "matrix" as rpart has it: class number, counts, probabilities, node share.
  rp <- rpart::rpart(Species ~ ., iris, control = ctl)
  expect_equal(unname(predict(cls, iris, type = "matrix")),
               unname(predict(rp, iris, type = "matrix")))
}
m <- predict(cls, iris[c(1, 150), ], type = "matrix")
expect_identical(colnames(m), c("class", paste0("n.", levels(iris$Species)),
                                paste0("p.", levels(iris$Species)), "nodeprob"))
