\name{dulmet_select}
\alias{dulmet_select}
\alias{predict.dulmet_path}
\alias{summary.dulmet_path}
\title{Choosing the Limit of a Path by Cross-Validation}
\description{
  \code{dulmet(..., all = TRUE, xval = k)} fits the optimal tree of every
  depth or size limit and estimates by k-fold cross-validation the risk
  each limit has on objects it was not fitted on. \code{dulmet_select}
  returns the tree of the chosen limit; \code{predict} and \code{summary}
  of a path use that tree, and so does \code{\link{as.party.dulmet_path}}.
}
\usage{
dulmet_select(path, rule = c("1se", "min"), limit = NULL)
\method{predict}{dulmet_path}(object, newdata, ..., limit = NULL, rule = c("1se", "min"))
\method{summary}{dulmet_path}(object, ..., limit = NULL, rule = c("1se", "min"))
}
\arguments{
  \item{path, object}{a path from \code{\link{dulmet}(..., all = TRUE)}.}
  \item{rule}{with cross-validated risks, \code{"1se"} (the default) picks
    the smallest limit whose cross-validated risk is within one standard
    error of the least, \code{"min"} the limit of the least (the smallest
    such limit on a tie).}
  \item{limit}{a limit of the path, which overrides \code{rule}.}
  \item{newdata, \dots}{passed to \code{\link{predict.dulmet}} or
    \code{summary}.}
}
\details{
  \emph{Folds.} A number \code{xval = k} deals the observations to k
  folds: for classification shuffled within each class of the (first)
  response and dealt in turn, so every fold holds its share of every
  class; for regression at random. The shuffling draws from R's random
  numbers, so \code{\link{set.seed}} reproduces the folds; a vector
  \code{xval} gives the folds outright. They are kept in
  \code{attr(path, "folds")}.

  \emph{Risks.} For every fold the path is fitted again, with the same
  arguments, on the other folds, and each object of the fold is predicted
  by the tree of every limit. Its loss is its squared error (summed over
  response columns), 1 when it is misclassified, or under priors and
  losses \eqn{L(c, j)\, \pi(c) / N(c)}{L(c, j) prior(c) / N(c)} for its
  class \eqn{c} and the assigned class \eqn{j}, with the priors and class
  counts of the full data. The cross-validated risk \code{xrisk} is the
  sum of the losses, on the scale of the training risk, and its standard
  error \code{xse} is \eqn{\sqrt{n}} times the standard deviation of the
  \eqn{n} losses. A category absent from a fold's training objects goes
  right, as the subset splits send it. The table is
  \code{attr(path, "cv")}.

  Without cross-validation \code{dulmet_select} returns the smallest limit
  of the least training risk.

  The cost is that of the path times one plus the number of folds.
}
\value{
  \code{dulmet_select} returns a \code{"dulmet"} tree; the methods return
  what those of \code{"dulmet"} return.
}
\seealso{\code{\link{dulmet}}, \code{\link{print.dulmet_path}}}
\examples{
set.seed(2)
path <- dulmet(Species ~ ., data = iris, maxdepth = 4, all = TRUE, xval = 5)
path
dulmet_select(path)
dulmet_select(path, "min")
table(predict(path, iris), iris$Species)
summary(path, limit = 2)
}
\keyword{tree}
