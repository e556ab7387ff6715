\name{as.party.dulmet}
\alias{as.party.dulmet}
\alias{as.party.dulmet_path}
\title{Conversion to a partykit Tree}
\description{
  Turns a tree fitted by \code{\link{dulmet}} into a \pkg{partykit}
  \code{"constparty"}, so that \pkg{partykit}'s print, plot and predict
  methods apply.
}
\usage{
\method{as.party}{dulmet}(obj, ...)
\method{as.party}{dulmet_path}(obj, ..., limit = NULL, rule = c("1se", "min"))
}
\arguments{
  \item{obj}{a tree fitted by \code{\link{dulmet}} or
    \code{\link{dulmet_fit}}, or a path of them.}
  \item{limit, rule}{for a path, the tree converted, as
    \code{\link{dulmet_select}} picks it.}
  \item{\dots}{unused.}
}
\details{
  Every split becomes a \pkg{partykit} split that sends the training data
  the same way. The node ids are the node numbers of \code{print} and
  \code{predict(type = "node")}; the info of each node
  (\code{partykit::info_node}) is a list with the node number
  \code{node}, the number of training objects
  \code{n}, the \code{risk}, our \code{prediction} and its \code{label}.

  A categorical split leaves the categories absent from its node out of
  the \pkg{partykit} split, so that its labels list only the node's own;
  they go right, as the subset split sends them (a sorted search's split
  of category codes may send some left: those are kept). Time predictors
  show as numbers in \pkg{partykit}'s labels.

  \pkg{partykit}'s own predictions summarise the training response in a
  leaf (mean or majority class); under priors or losses our prediction, in
  the node info, can differ from the majority.
}
\value{An object of class \code{c("constparty", "party")}.}
\seealso{\code{\link{dulmet}}, \code{\link{plot.dulmet}}}
\examples{
if (requireNamespace("partykit", quietly = TRUE)) {
  fit <- dulmet(Species ~ ., data = iris, maxdepth = 3)
  p <- partykit::as.party(fit)
  p
  partykit::nodeapply(p, ids = partykit::nodeids(p, terminal = TRUE),
                      FUN = function(n) partykit::info_node(n)$prediction)
  plot(p)
}
}
\keyword{tree}
