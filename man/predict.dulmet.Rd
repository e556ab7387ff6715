\name{predict.dulmet}
\alias{predict.dulmet}
\title{Predictions of an Optimal Tree}
\description{
  Sends objects down a tree fitted by \code{\link{dulmet}} and returns the
  predictions, class probabilities or node numbers of the leaves they
  reach.
}
\usage{
\method{predict}{dulmet}(object, newdata,
        type = c("vector", "class", "prob", "node", "matrix"),
        na.action = na.pass, ...)
}
\arguments{
  \item{object}{a tree fitted by \code{\link{dulmet}} or
    \code{\link{dulmet_fit}}.}
  \item{newdata}{a data frame (or, for \code{dulmet_fit}, a matrix) with
    the predictors. If missing, the training objects' leaves are used.}
  \item{type}{\code{"vector"}: the leaf's prediction, the mean for
    regression, the class for classification; \code{"class"}: the class
    (classification only); \code{"prob"}: the class proportions of the
    leaf's training objects, weighted by \eqn{\pi(c) / N(c)}{prior(c) / N(c)}
    when the tree was fitted with priors or losses (classification only),
    one column per level of the response, 0 for a level the training
    objects lack (the factor of \code{"class"} keeps that level too);
    \code{"node"}: the leaf's node number, as \code{print} shows it;
    \code{"matrix"}: for classification a matrix as \pkg{rpart} gives it,
    one row per object with the predicted class number (\code{class}, the
    position among the levels of the response), the leaf's class counts
    (\code{n.*}) and its class probabilities (\code{p.*}), both over every
    level of the response, and its share of the training objects
    (\code{nodeprob}); for regression the means.}
  \item{na.action}{what to do with rows of \code{newdata} that have a
    missing predictor value: \code{\link{na.pass}} (the default) predicts
    \code{NA} for a row whose path meets a missing value and the leaf for
    the others, \code{\link{na.omit}} drops incomplete rows,
    \code{\link{na.exclude}} predicts \code{NA} for all of them.}
  \item{\dots}{unused.}
}
\details{
  Splits are applied to the user's values exactly as they were found on
  the training data: a numeric \code{x} goes left when \code{x <= v}; an
  ordered factor by the position of its level; a category by the subset
  of the split. A level of the fitted factor without training objects in
  the node goes right, as the subset split sends it (a sorted search's
  split by the position of its code). A level that the fitted factor,
  ordered or not, does not have stops with an error naming the factor and
  the new levels, as does a predictor missing from
  \code{newdata}; a column of \code{NA} alone is read as missing values
  of any kind. An object whose path meets a missing value gets \code{NA}.
  Without \code{newdata} the training objects' leaves are used, padded
  with \code{NA} where the fit's \code{na.action} was
  \code{\link{na.exclude}}.

  With priors or losses the predicted class is the one of least expected
  loss in the leaf, not necessarily the majority.
}
\value{
  For one response column: a numeric vector, a factor on the levels of the
  response, a matrix of probabilities (one column per level) or a vector
  of node numbers. For several response columns: a matrix of means, a data
  frame of classes, or a list of probability matrices.
}
\seealso{\code{\link{dulmet}}, \code{\link{fitted.dulmet}},
  \code{\link{dulmet_select}} for the predictions of a path.}
\examples{
fit <- dulmet(Species ~ ., data = iris, maxdepth = 3)
head(predict(fit, iris))
head(predict(fit, iris, type = "prob"))
predict(fit, iris[c(1, 51, 101), ], type = "matrix")
table(predict(fit, type = "node"))

reg <- dulmet(mpg ~ wt + hp, data = mtcars, maxdepth = 2)
predict(reg, data.frame(wt = c(2, 4, NA), hp = c(100, 200, 150)))
}
\keyword{tree}
