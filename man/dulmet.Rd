\name{dulmet}
\alias{dulmet}
\alias{dulmet_fit}
\title{Exact Optimal Binary Decision Trees}
\description{
  Finds the binary decision tree of lowest risk among all trees within a
  depth limit or a limit on the number of leaves, by exhaustive search.
  \code{dulmet} takes a formula and a data frame, \code{dulmet_fit} a
  predictor matrix or data frame and a response.
}
\usage{
dulmet(formula, data, subset, maxdepth = NULL, maxsize = NULL,
       minnodesize = 1, minh = 0, prior = NULL, loss = NULL, all = FALSE,
       sorted = FALSE, bb = FALSE, boundh = NULL, threads = NULL,
       cluster = NULL)

dulmet_fit(x, y, maxdepth = NULL, maxsize = NULL, minnodesize = 1, minh = 0,
           prior = NULL, loss = NULL, all = FALSE, sorted = FALSE, bb = FALSE,
           boundh = NULL, threads = NULL, cluster = NULL)
}
\arguments{
  \item{formula}{a formula \code{response ~ predictors}. The response is a
    numeric vector (regression), a numeric matrix such as
    \code{cbind(y1, y2)} (several regression responses) or a factor
    (classification).}
  \item{data}{a data frame holding the variables of \code{formula}.}
  \item{subset}{an optional expression selecting the rows of \code{data}
    to use.}
  \item{x}{the predictors: a data frame, a matrix or a single vector.
    Unnamed matrix columns are called \code{x1}, \code{x2}, \ldots}
  \item{y}{the response: a numeric vector or matrix, a factor, or a data
    frame whose columns are all numeric or all factors (several
    classification responses).}
  \item{maxdepth}{maximum depth in levels of nodes: 1 is the root alone, 3
    allows two levels of splits. Default 3 for a depth-limited tree; with
    \code{maxsize}, the default is \code{min(maxsize, 31)}, which does not
    limit the tree. At most 31.}
  \item{maxsize}{maximum number of leaves. \code{NULL} (the default) asks
    for a depth-limited tree.}
  \item{minnodesize}{minimum number of objects of a leaf: only a node with
    more than \code{minnodesize} objects is split, and no leaf holds fewer.}
  \item{minh}{homogeneity threshold: a node is not split when its risk per
    object is below \code{minh} times that of all the data (regression), its
    misclassification rate is below \code{minh}, or its expected risk is
    below \code{minh} times that of the root (expected risk). The default 0
    never stops a split.}
  \item{prior}{class priors for a factor response: a positive vector with
    one value per class (in the order of the levels, or named by level),
    rescaled to sum to one. Given alone, the loss is 0-1.}
  \item{loss}{a loss matrix for a factor response: rows are the true
    class, columns the assigned class, entries non-negative. Given alone,
    the priors are the class proportions of the data. With several factor
    responses, \code{prior} and \code{loss} may be lists with one entry per
    response column.}
  \item{all}{if \code{TRUE}, return the optimal tree for every depth limit
    1 to \code{maxdepth} (or every size 1 to \code{maxsize}) from one
    search, as a \code{"dulmet_path"}.}
  \item{sorted}{if \code{TRUE}, scan the split points of each predictor in
    sorted order (depth-limited trees only). Categorical predictors are
    then split by thresholds on their category codes, not by subsets.}
  \item{bb}{if \code{TRUE}, find the risk by branch and bound (size-limited
    trees only); see Details.}
  \item{boundh}{size-limited trees only: an upper bound on the risk at the
    root. The root takes the best split tree whose risk is below
    \code{boundh}, even one worse than the root alone, and stays a single
    leaf when there is none. By default there is no bound.}
  \item{threads}{the number of threads of the search, 1 to 255. By default
    \code{getOption("Dulmet.threads")}, else the cores R may use
    (\code{parallel::detectCores()}, at most \env{OMP_THREAD_LIMIT}, and
    at most 2 when \env{_R_CHECK_LIMIT_CORES_} is set); with a
    \code{cluster}, the threads of each of its workers, by default 1. The
    tree is the same for any number of threads.}
  \item{cluster}{a cluster from \code{\link[parallel]{makeCluster}}, or
    \code{NULL}. A depth-limited search of three or more split levels then
    shares the splits of the root out over the cluster's workers, which
    load this package from the library it was loaded from here (so it must
    be installed there on every machine); the tree is the one the search
    finds alone. Other searches run in this session.}
}
\details{
  \emph{Risk.} A numeric response is fitted by the sum of squared errors
  (summed over response columns), a factor response by the number of
  misclassified objects. With \code{prior} or \code{loss} the risk of a
  leaf is \eqn{\min_j \sum_c L(c, j)\, \pi(c) f(c) / N(c)}{min over j of
  sum over c of L(c, j) prior(c) f(c) / N(c)}, where \eqn{f(c)} counts the
  leaf's objects of class \eqn{c} and \eqn{N(c)} those of the whole data.
  The risk of a tree is the sum of its leaves' risks.

  \emph{Predictions.} A leaf predicts the mean of the response
  (regression), its majority class (misclassification), or the class
  \eqn{j} of least expected loss (priors and losses). Ties go to the
  first class.

  \emph{Predictors.} Numeric and integer predictors are split by
  thresholds \code{x <= v}, where \code{v} is a value seen in the data;
  ordered factors by thresholds on their levels; logicals into
  \code{FALSE} and \code{TRUE}. Unordered factors and character vectors
  are split by subsets of their categories (\code{x in \{a, b\}}); at most
  31 categories may occur, and unused levels are dropped. In
  \code{\link[=predict.dulmet]{predict}}, a category the fit never saw goes
  to the right child.

  \emph{Classes.} Levels of a factor response without observations are
  dropped for the misclassification count. With \code{prior} or
  \code{loss} every level must occur, since the risk divides by the class
  counts; an unused level is an error (drop it with
  \code{\link{droplevels}}). With several factor responses each keeps its
  own classes; with priors or losses they must have equally many.

  \emph{Branch and bound.} It reports the risk only. Its tree is then
  found by the tree-recording size search started with the bound just
  above that risk, so that this search prunes as well; both give the same
  first tree of lowest risk, and a warning says so if they ever differ.

  \emph{Ties.} Among trees of equal risk the first one found is returned:
  the lowest predictor, then the lowest split. A split is kept only when
  it lowers the risk strictly.

  The search is exhaustive: its cost grows quickly with the depth and the
  number of distinct predictor values. Missing values are not allowed.
}
\value{
  An object of class \code{"dulmet"}, or with \code{all = TRUE} a
  \code{\link[=print.dulmet_path]{"dulmet_path"}}: a list of
  \code{"dulmet"} trees, element \eqn{k} for limit \eqn{k}. A
  \code{"dulmet"} object is a list with, among others:
  \item{risk}{the risk of the tree.}
  \item{frame}{a data frame of the nodes in preorder: \code{node} (root 1,
    children of node \eqn{k} are \eqn{2k} and \eqn{2k+1}), \code{parent},
    \code{depth}, \code{var} (predictor number, 0 for a leaf),
    \code{index} (the split on the predictor's codes), \code{left},
    \code{right} (rows of the children), \code{risk} (of the leaf, or of
    the subtree below a split) and \code{n} (training objects).}
  \item{rules}{the split of every node in the user's values.}
  \item{where}{the row of \code{frame} of the leaf of every training
    object.}
  \item{call, control, response, predictors}{the call, the limits and the
    codings used.}
}
\seealso{
  \code{\link{predict.dulmet}}, \code{\link{print.dulmet}},
  \code{\link{as.party.dulmet}}, \code{\link{print.dulmet_path}}.
}
\examples{
fit <- dulmet(Species ~ ., data = iris, maxdepth = 3)
fit
table(predict(fit, iris), iris$Species)

# Regression, and a tree of at most three leaves.
dulmet(mpg ~ wt + hp + cyl, data = mtcars, maxdepth = 3)
dulmet(mpg ~ wt + hp + cyl, data = mtcars, maxsize = 3)

# Missing a virginica costs five times as much.
loss <- matrix(1, 3, 3) - diag(3)
loss[3, 1:2] <- 5
dulmet(Species ~ Sepal.Length + Sepal.Width, data = iris, maxdepth = 2,
       loss = loss)

# The matrix form.
dulmet_fit(as.matrix(mtcars[c("wt", "hp")]), mtcars$mpg, maxdepth = 2)

# Two threads; the tree does not depend on their number.
dulmet(Species ~ ., data = iris, maxdepth = 4, threads = 2)
}
\keyword{tree}
