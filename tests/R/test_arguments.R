# Arguments dulmet() does not take: rpart's get the way to their
# counterparts, others a clear error; abbreviated names still match.
library(Dulmet)

unknown <- list(
  "case weights" = list(quote(dulmet(Species ~ ., iris, weights = rep(1, 150))),
                        "takes no 'weights'.*'prior'.*'loss'"),
  "complexity parameter" = list(quote(dulmet(Species ~ ., iris, cp = 0.01)),
                                "takes no 'cp'.*'maxsize'"),
  "control list" = list(quote(dulmet(Species ~ ., iris, control = list(minbucket = 5))),
                        "takes no 'control'.*'maxdepth', 'maxsize', 'minnodesize'"),
  "method" = list(quote(dulmet(Species ~ ., iris, method = "class")),
                  "takes no 'method'.*measure follows from the response"),
  "rpart's priors and losses" = list(quote(dulmet(Species ~ ., iris, parms = list(prior = c(1, 1, 1) / 3))),
                                     "takes no 'parms'.*'prior'.*'loss'"),
  "minimum leaf size" = list(quote(dulmet(Species ~ ., iris, minbucket = 5)),
                             "takes no 'minbucket'.*'minnodesize'"),
  "misspelt argument" = list(quote(dulmet(Species ~ ., iris, maxdepht = 2)),
                             "no argument 'maxdepht' \\(did you mean 'maxdepth'\\?\\)"),
  "unknown argument" = list(quote(dulmet(Species ~ ., iris, colour = "red")),
                            "no argument 'colour'$"),
  "one argument too many" = list(quote(dulmet(Species ~ ., iris, NULL, na.omit, 2, NULL, 1, 0,
                                              NULL, NULL, FALSE, FALSE, FALSE, NULL, TRUE, 0,
                                              NULL, FALSE, NULL, NULL, 5)),
                                 "unnamed argument '5'"),
  "matrix fit, case weights" = list(quote(dulmet_fit(iris[, 1:4], iris$Species, weights = rep(1, 150))),
                                    "dulmet_fit\\(\\) takes no 'weights'.*'prior'"),
  "matrix fit, misspelt argument" = list(quote(dulmet_fit(iris[, 1:4], iris$Species, maxdepht = 2)),
                                         "did you mean 'maxdepth'"))
for (name in names(unknown)) {
  expect_error(eval(unknown[[name]][[1]]), unknown[[name]][[2]], info = name)
}

# Abbreviations of dulmet()'s own arguments match as before.
short <- dulmet(Species ~ ., iris, maxd = 2, minn = 3)
expect_identical(short$control$maxdepth, 2L)
expect_identical(short$control$minnodesize, 3L)
