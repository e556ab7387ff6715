# The predictors of a formula are its term labels, as rpart takes them:
# removed terms neither split nor drop rows, and terms that are not plain
# variables are refused by name.
library(Dulmet)

holes <- transform(iris, Petal.Length = replace(Petal.Length, 1:5, NA))
spaced <- setNames(iris, c("sepal length", names(iris)[-1L]))
sl <- iris$Sepal.Length
sw <- iris$Sepal.Width
sp <- iris$Species
# formula, data (NULL: the variables are in this environment), response
forms <- list(
  "all" = list(Species ~ ., iris, "Species"),
  "all but two" = list(Species ~ . - Petal.Length - Petal.Width, iris, "Species"),
  "named, out of order" = list(Species ~ Petal.Width + Sepal.Length, iris, "Species"),
  "added and removed" = list(Species ~ Sepal.Length - Sepal.Length + Sepal.Width, iris, "Species"),
  "named twice" = list(Species ~ Sepal.Width + Sepal.Width + Petal.Length, iris, "Species"),
  "removed from a group" = list(Species ~ (Sepal.Length + Petal.Width) - Petal.Width, iris, "Species"),
  "without intercept" = list(Species ~ 0 + Petal.Length + Sepal.Width, iris, "Species"),
  "minus one" = list(Species ~ Petal.Width + Sepal.Width - 1, iris, "Species"),
  "quoted name" = list(Species ~ `sepal length` + Petal.Width, spaced, "Species"),
  "removed variable with holes" = list(Species ~ . - Petal.Length, holes, "Species"),
  "kept variable with holes" = list(Species ~ ., holes, "Species"),
  "regression, all but three" = list(mpg ~ . - cyl - disp - carb, mtcars, "mpg"),
  "from the environment" = list(sp ~ sw + sl, NULL, "sp"))

if (requireNamespace("rpart", quietly = TRUE)) {
  for (name in names(forms)) {
    cs <- forms[[name]]
    data <- cs[[2]]
    rp <- if (is.null(data)) rpart::rpart(cs[[1]]) else rpart::rpart(cs[[1]], data)
    chosen <- names(rp$ordered)
    fit <- if (is.null(data)) dulmet(cs[[1]], maxdepth = 2) else dulmet(cs[[1]], data, maxdepth = 2)
    expect_identical(names(fit$predictors), chosen, info = name)
    # The tree is the one fitted on those columns alone, and only rows
    # missing one of them are dropped.
    frame <- if (is.null(data)) data.frame(sp, sw, sl) else data
    used <- frame[stats::complete.cases(frame[c(cs[[3]], chosen)]), , drop = FALSE]
    alone <- dulmet_fit(used[chosen], used[[cs[[3]]]], maxdepth = 2)
    expect_identical(fit$nobs, nrow(used), info = name)
    expect_identical(fit$frame, alone$frame, info = name)
    # New data need only the predictors the fit has.
    expect_identical(predict(fit, used[chosen], type = "node"),
                     predict(fit, type = "node"), info = name)
  }
}

# Terms that are not plain variables, and formulas that leave none.
refused <- list(
  "interaction" = list(Species ~ Sepal.Length:Sepal.Width, "interaction 'Sepal.Length:Sepal.Width'"),
  "crossed terms" = list(Species ~ Sepal.Length * Petal.Width,
                         "interaction 'Sepal.Length:Petal.Width'"),
  "a function of a variable" = list(Species ~ Sepal.Width + log(Sepal.Length),
                                    "term 'log\\(Sepal.Length\\)', not a plain variable"),
  "two computed terms" = list(Species ~ I(Sepal.Width^2) + exp(Petal.Width),
                              "terms 'I\\(Sepal.Width\\^2\\)', 'exp\\(Petal.Width\\)', not plain"),
  "offset" = list(Species ~ Sepal.Width + offset(Petal.Width), "offset 'offset\\(Petal.Width\\)'"),
  "a variable less itself" = list(Species ~ Sepal.Width - Sepal.Width, "leaves no predictors"),
  "every variable removed" = list(Species ~ . - Sepal.Length - Sepal.Width - Petal.Length - Petal.Width,
                                  "leaves no predictors"),
  "intercept alone" = list(Species ~ 1, "leaves no predictors"))
for (name in names(refused)) {
  expect_error(dulmet(refused[[name]][[1]], iris), refused[[name]][[2]], info = name)
}
