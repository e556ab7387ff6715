# Bad input: a clear error that names the argument, raised in R before the
# library runs, after which the session fits trees as before.
library(Dulmet)

many <- data.frame(g = factor(rep(sprintf("g%02d", 1:32), 2)), y = rnorm(64))
holes <- transform(mtcars, wt = replace(wt, 3, NA))
gaps <- transform(mtcars, mpg = replace(mpg, 5, NA))
subset_iris <- iris[iris$Species != "setosa", ]
bad <- list(
  "factor with 32 levels" = list(quote(dulmet(y ~ g, many)), "predictor 'g' has 32 categories; at most 31"),
  "missing predictor value kept" = list(quote(dulmet(mpg ~ wt, holes, na.action = na.pass)),
                                       "predictor 'wt' has missing values"),
  "missing response value kept" = list(quote(dulmet(mpg ~ wt, gaps, na.action = na.pass)),
                                       "the response 'mpg' has missing values"),
  "missing value refused" = list(quote(dulmet(mpg ~ wt, holes, na.action = na.fail)), "missing values"),
  "missing value refused, matrix form" = list(quote(dulmet_fit(holes["wt"], holes$mpg, na.action = na.fail)),
                                              "missing values"),
  "na.action not a function" = list(quote(dulmet_fit(holes["wt"], holes$mpg, na.action = 3)),
                                    "'na.action' must be a function"),
  "empty class with loss" = list(quote(dulmet(Species ~ ., subset_iris, loss = 1 - diag(3))),
                                 "class 'setosa' of the response 'Species' has no observations"),
  "empty class with prior" = list(quote(dulmet(Species ~ ., subset_iris, prior = c(1, 1, 1))),
                                  "class 'setosa'.*has no observations"),
  "loss of the wrong shape" = list(quote(dulmet(Species ~ ., iris, loss = 1 - diag(2))),
                                   "'loss' must be a 3 x 3 numeric matrix"),
  "loss not a matrix" = list(quote(dulmet(Species ~ ., iris, loss = rep(1, 9))),
                             "'loss' must be a 3 x 3"),
  "negative loss" = list(quote(dulmet(Species ~ ., iris, loss = matrix(c(0, -1, 1), 3, 3))),
                         "'loss' must have finite, non-negative entries"),
  "zero prior" = list(quote(dulmet(Species ~ ., iris, prior = c(0.5, 0.5, 0))),
                      "'prior' must be positive"),
  "negative prior" = list(quote(dulmet(Species ~ ., iris, prior = c(0.5, 0.6, -0.1))),
                          "'prior' must be positive"),
  "prior of the wrong length" = list(quote(dulmet(Species ~ ., iris, prior = c(0.5, 0.5))),
                                     "'prior' must be a numeric vector with one value per class \\(3\\)"),
  "prior with wrong names" = list(quote(dulmet(Species ~ ., iris, prior = c(a = 1, b = 1, c = 1))),
                                  "names of 'prior'"),
  "prior for a regression" = list(quote(dulmet(mpg ~ wt, mtcars, prior = 1)),
                                  "'prior' and 'loss' need a factor response"),
  "maxdepth zero" = list(quote(dulmet(mpg ~ wt, mtcars, maxdepth = 0)), "'maxdepth' must be a whole number from 1 to 31"),
  "maxdepth 32" = list(quote(dulmet(mpg ~ wt, mtcars, maxdepth = 32)), "'maxdepth' must be a whole number"),
  "maxdepth fractional" = list(quote(dulmet(mpg ~ wt, mtcars, maxdepth = 2.5)), "'maxdepth' must be a whole number"),
  "maxdepth too deep to record" = list(quote(dulmet(mpg ~ wt, mtcars, maxdepth = 29)), "'maxdepth' is too large"),
  "time_limit zero" = list(quote(dulmet(mpg ~ wt, mtcars, time_limit = 0)), "'time_limit' must be a positive number of seconds"),
  "time_limit not a number" = list(quote(dulmet(mpg ~ wt, mtcars, time_limit = "1")), "'time_limit' must be a positive number"),
  "progress not a flag" = list(quote(dulmet(mpg ~ wt, mtcars, progress = NA)), "'progress' must be TRUE or FALSE"),
  "maxsize zero" = list(quote(dulmet(mpg ~ wt, mtcars, maxsize = 0)), "'maxsize' must be a whole number from 1"),
  "maxsize not a number" = list(quote(dulmet(mpg ~ wt, mtcars, maxsize = "4")), "'maxsize' must be a whole number"),
  "minnodesize above n" = list(quote(dulmet(mpg ~ wt, mtcars, minnodesize = 33)), "'minnodesize' must be a whole number from 1 to 32"),
  "negative minh" = list(quote(dulmet(mpg ~ wt, mtcars, minh = -1)), "'minh' must be a single non-negative number"),
  "infinite boundh" = list(quote(dulmet(mpg ~ wt, mtcars, maxsize = 3, boundh = Inf)), "'boundh' must be a single finite number"),
  "boundh without maxsize" = list(quote(dulmet(mpg ~ wt, mtcars, boundh = 10)), "'boundh' only applies"),
  "sorted with maxsize" = list(quote(dulmet(mpg ~ wt, mtcars, maxsize = 3, sorted = TRUE)), "'sorted' is only available for depth-limited"),
  "sorted with all" = list(quote(dulmet(mpg ~ wt, mtcars, all = TRUE, sorted = TRUE)), "'sorted' cannot be combined with 'all'"),
  "bb without maxsize" = list(quote(dulmet(mpg ~ wt, mtcars, bb = TRUE)), "'bb' \\(branch and bound\\) needs 'maxsize'"),
  "bb with all" = list(quote(dulmet(mpg ~ wt, mtcars, maxsize = 3, bb = TRUE, all = TRUE)), "'bb' cannot be combined with 'all'"),
  "all not a flag" = list(quote(dulmet(mpg ~ wt, mtcars, all = NA)), "'all' must be TRUE or FALSE"),
  "no formula" = list(quote(dulmet(mtcars)), "'formula' must be a formula"),
  "no response" = list(quote(dulmet(~ wt, mtcars)), "'formula' needs a response"),
  "matrix predictor" = list(quote(dulmet(mpg ~ poly(wt, 2), mtcars)), "term 'poly\\(wt, 2\\)', not a plain variable"),
  "matrix column of a data frame" = list(quote(dulmet_fit(data.frame(m = I(matrix(1:64, 32))), mtcars$mpg)),
                                         "predictor 'm' must be a numeric"),
  "mixed response columns" = list(quote(dulmet_fit(iris[1:2], iris[4:5])), "all numeric or all factors"),
  "lengths differ" = list(quote(dulmet_fit(iris[1:10, 1:2], iris$Species)), "differ in their number of observations"),
  "class counts differ under loss" = list(
    quote(dulmet_fit(iris[1:2], data.frame(a = iris$Species, b = factor(iris$Petal.Width > 1)),
                     loss = 1 - diag(3))),
    "same number of classes"),
  "duplicate column names" = list(quote(dulmet_fit(cbind(x = iris$Sepal.Length, x = iris$Petal.Length),
                                                   iris$Species)),
                                  "more than one column named 'x'"),
  "duplicate data frame names" = list(
    quote(dulmet_fit(data.frame(a = 1:8, b = 8:1, a = 1, check.names = FALSE), rnorm(8))),
    "more than one column named 'a'"),
  "empty column name" = list(quote(dulmet_fit(matrix(1:16, 8, dimnames = list(NULL, c("a", ""))),
                                              rnorm(8))),
                             "column without a name \\(column 2\\)"),
  "missing column name" = list(quote(dulmet_fit(matrix(1:16, 8, dimnames = list(NULL, c(NA, "b"))),
                                                rnorm(8))),
                               "column without a name \\(column 1\\)"),
  "no predictor columns" = list(quote(dulmet_fit(matrix(0, 8, 0), rnorm(8))),
                                "'x' has no columns: at least one predictor"),
  "no predictor columns, data frame" = list(quote(dulmet_fit(mtcars[0], mtcars$mpg)),
                                            "'x' has no columns"))
for (name in names(bad)) {
  expect_error(eval(bad[[name]][[1]]), bad[[name]][[2]], info = name)
}

# predict() refuses new data it cannot read.
probe <- tryCatch(dulmet(mpg ~ wt + cyl, mtcars, maxdepth = 2), error = function(e) e)
if (!inherits(probe, "error")) {
  expect_error(predict(probe, data.frame(wt = "heavy", cyl = 4)), "'wt' in newdata must be numeric")
  expect_error(predict(probe, mtcars, type = "shape"), "should be one of")
  expect_error(predict(dulmet_fit(mtcars[c("wt", "cyl")], mtcars$mpg, maxdepth = 2),
                       mtcars["wt"]), "'newdata' lacks the predictors cyl")
}

# The library's status codes read as errors with their meaning.
expect_error(Dulmet:::status_error(112L),
             "status 112: a class has no observations, so the expected risk is undefined")
expect_error(Dulmet:::status_error(99L), "status 99: unknown status")

# The session goes on.
if (!inherits(probe, "error")) expect_inherits(dulmet(mpg ~ wt, mtcars, maxdepth = 2), "dulmet")
