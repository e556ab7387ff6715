\name{print.dulmet}
\alias{print.dulmet}
\alias{summary.dulmet}
\alias{print.summary.dulmet}
\alias{plot.dulmet}
\title{Printing, Summarising and Plotting an Optimal Tree}
\description{
  \code{print} shows the tree one node per line, \code{summary} lists its
  leaves with the rules that lead to them, and \code{plot} draws it
  through \pkg{partykit}.
}
\usage{
\method{print}{dulmet}(x, digits = getOption("digits") - 3L, ...)
\method{summary}{dulmet}(object, ...)
\method{print}{summary.dulmet}(x, digits = getOption("digits") - 3L, ...)
\method{plot}{dulmet}(x, ...)
}
\arguments{
  \item{x, object}{a tree fitted by \code{\link{dulmet}}, or its summary.}
  \item{digits}{significant digits for risks and predictions.}
  \item{\dots}{passed on to \pkg{partykit}'s plot method by \code{plot};
    unused otherwise.}
}
\details{
  The header names the measure and why it was chosen (the kind of the
  response), the limits (the depth counts levels of nodes, the root being
  level 1) and the rows dropped for missing values. A fit that
  \code{time_limit} stopped says so in the header of \code{print} and in
  the risk line of \code{summary}: its tree is not proven optimal.

  Each line of \code{print} reads \code{node) split n risk prediction}:
  the node number (the position in preorder, the numbers that
  \code{predict(type = "node")}, \code{summary} and the \pkg{partykit}
  plot use too), the branch that leads to it, the number of training
  objects, the risk (of the leaf, or for a split node the sum over the
  leaves below it) and the prediction; for one factor response the class
  proportions follow in parentheses. Leaves end with \code{*}. Categorical
  branches list the categories of the node's training objects.

  \code{summary} adds the variable importance (see
  \code{\link{fitted.dulmet}}).

  \code{plot} needs the package \pkg{partykit}; it plots
  \code{\link[=as.party.dulmet]{as.party(x)}}, with the node numbers of
  \code{print}. Unless \code{ep_args} is given, long edge labels of
  sibling branches are drawn at alternating heights
  (\code{ep_args = list(justmin = 12)}).
}
\value{
  \code{summary} returns an object of class \code{"summary.dulmet"}: a
  list with the measure, the limits, the risk, the number of leaves, the
  depth, the predictors split on, the variable importance and a data frame
  \code{leaves} (node,
  objects, risk, prediction, rule). The print methods and \code{plot}
  return their argument invisibly.
}
\seealso{\code{\link{dulmet}}, \code{\link{as.party.dulmet}}}
\examples{
fit <- dulmet(Species ~ ., data = iris, maxdepth = 3)
print(fit)
summary(fit)
if (requireNamespace("partykit", quietly = TRUE)) plot(fit)
}
\keyword{tree}
