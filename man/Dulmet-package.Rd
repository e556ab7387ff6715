\name{Dulmet-package}
\alias{Dulmet-package}
\alias{Dulmet}
\docType{package}
\title{Exact Optimal Binary Decision Trees}
\description{
  Finds the binary decision tree of lowest risk (sum of squared errors,
  misclassification count, or expected risk under class priors and loss
  matrices) among all trees within a depth or leaf limit, a minimum node
  size and a homogeneity threshold, by exhaustive search.
}
\details{
  Fit a tree with \code{\link{dulmet}} (formula) or
  \code{\link{dulmet_fit}} (matrix and response); inspect it with
  \code{print}, \code{summary} and \code{plot}; predict with
  \code{\link{predict.dulmet}}; convert it with
  \code{\link{as.party.dulmet}}. With \code{all = TRUE} one search gives
  the optimal tree of every depth or size, see
  \code{\link{print.dulmet_path}}; \code{xval} cross-validates it and
  \code{\link{dulmet_select}} picks a limit. \code{vignette("Dulmet")}
  walks through a comparison with \pkg{rpart}, choosing the depth,
  priors and losses, leaf limits and the cost of the search.
}
\examples{
dulmet(Species ~ ., data = iris, maxdepth = 2)
}
\keyword{package}
