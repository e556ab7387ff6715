\name{fitted.dulmet}
\alias{fitted.dulmet}
\alias{residuals.dulmet}
\alias{deviance.dulmet}
\alias{nobs.dulmet}
\alias{variable.importance}
\title{Fitted Values, Residuals, Risk and Variable Importance}
\description{
  The fitted values, residuals, risk and number of observations of a tree
  fitted by \code{\link{dulmet}}, and the importance of its predictors.
}
\usage{
\method{fitted}{dulmet}(object, ...)
\method{residuals}{dulmet}(object, type = c("response", "prob"), ...)
\method{deviance}{dulmet}(object, ...)
\method{nobs}{dulmet}(object, ...)
}
\arguments{
  \item{object}{a tree fitted by \code{\link{dulmet}} or
    \code{\link{dulmet_fit}}.}
  \item{type}{\code{"response"}: for regression \eqn{y - \hat y}{y - fitted},
    for classification the misclassified indicator (1 when the leaf's class
    is not the object's, else 0); \code{"prob"} (classification only): one
    minus the leaf's probability of the object's own class (as
    \code{predict(type = "prob")} gives it).}
  \item{\dots}{unused.}
}
\details{
  \code{fitted} is \code{predict(object)}: the leaf means or classes of
  the training objects. With several response columns \code{fitted} and
  \code{residuals} have one column each. Rows dropped by
  \code{na.action = na.exclude} come back as \code{NA}.

  \code{deviance} is the risk of the tree on its training data: the sum
  of squared errors for regression, the misclassification count, or the
  expected risk. \code{nobs} counts the observations used.

  \code{object$variable.importance} is, for each predictor split on, the
  sum over its splits of the risk the split takes off: the node's risk as
  a leaf less the risks of its two children as leaves. For squared errors
  this is the measure \pkg{rpart} reports (there with surrogate splits
  added); it is sorted from the largest, and \code{summary} shows it.
}
\value{
  \code{fitted} and \code{residuals}: a vector (a factor for fitted
  classes) or a matrix (a data frame of classes); \code{deviance}: a
  number; \code{nobs}: an integer.
}
\seealso{\code{\link{dulmet}}, \code{\link{predict.dulmet}}}
\examples{
fit <- dulmet(mpg ~ ., data = mtcars, maxdepth = 3)
head(fitted(fit))
head(residuals(fit))
deviance(fit)
nobs(fit)
fit$variable.importance

cls <- dulmet(Species ~ ., data = iris, maxdepth = 3)
sum(residuals(cls))
summary(residuals(cls, type = "prob"))
}
\keyword{tree}
