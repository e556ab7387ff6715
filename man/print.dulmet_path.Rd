\name{print.dulmet_path}
\alias{print.dulmet_path}
\alias{plot.dulmet_path}
\alias{dulmet_path}
\title{Optimal Trees for Every Depth or Size}
\description{
  \code{dulmet(..., all = TRUE)} returns a \code{"dulmet_path"}: the
  optimal tree for every depth limit from 1 to \code{maxdepth}, or for
  every number of leaves from 1 to \code{maxsize}, found in one search.
  It is a list whose element \eqn{k} is the \code{"dulmet"} tree for limit
  \eqn{k}; with \code{xval} it also holds cross-validated risks (see
  \code{\link{dulmet_select}}).
}
\usage{
\method{print}{dulmet_path}(x, digits = getOption("digits") - 3L, ...)
\method{plot}{dulmet_path}(x, type = "b", xlab = NULL, ylab = "risk", main = NULL, ...)
}
\arguments{
  \item{x}{a \code{"dulmet_path"}.}
  \item{digits}{the risks are shown to \code{digits + 3} significant
    digits (7 by default), as R prints numbers: each column to the
    decimals its values need, with their true digits.}
  \item{type, xlab, ylab, main, \dots}{graphical parameters passed to
    \code{\link[graphics]{plot.default}}.}
}
\details{
  The risks never increase with the limit. When a larger limit brings no
  lower risk, its tree is the tree of the limit before it, so the path
  shows where extra depth or leaves stop paying off. Training risk always
  falls with the limit; the cross-validated risk (\code{xrisk}, with its
  standard error \code{xse}) says which limit predicts best. \code{print}
  tables both and names the limit of the least \code{xrisk} and the
  smallest within one standard error of it; \code{plot} draws the
  training risk (solid), the cross-validated risk (dashed) with bars of
  one standard error, and a dotted line one standard error above the
  least.
}
\value{
  \code{print} returns \code{x} invisibly; \code{plot} draws the risk
  against the limit and returns invisibly a data frame of the limits,
  risks (and \code{xrisk}, \code{xse}), numbers of leaves and depths (in
  levels of nodes, the root alone being depth 1).
}
\seealso{\code{\link{dulmet}}, \code{\link{dulmet_select}}}
\examples{
path <- dulmet(Species ~ ., data = iris, maxdepth = 3, all = TRUE)
path
plot(path)
path[[2]]

set.seed(1)
cv <- dulmet(Species ~ ., data = iris, maxdepth = 3, all = TRUE, xval = 5)
cv
plot(cv)

sizes <- dulmet(mpg ~ wt + hp + cyl, data = mtcars, maxsize = 4,
                maxdepth = 3, all = TRUE)
plot(sizes)
}
\keyword{tree}
