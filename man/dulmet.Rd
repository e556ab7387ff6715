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
dulmet(formula, data, subset, na.action = na.omit, maxdepth = NULL,
       maxsize = NULL, minnodesize = 1, minh = 0, prior = NULL, loss = NULL,
       all = FALSE, sorted = FALSE, bb = FALSE, boundh = NULL,
       smallest = TRUE, xval = 0, time_limit = NULL,
       progress = interactive(), threads = NULL, cluster = NULL, ...)

dulmet_fit(x, y, maxdepth = NULL, maxsize = NULL, minnodesize = 1, minh = 0,
           prior = NULL, loss = NULL, all = FALSE, sorted = FALSE, bb = FALSE,
           boundh = NULL, smallest = TRUE, xval = 0, na.action = na.omit,
           time_limit = NULL, progress = interactive(), threads = NULL,
           cluster = NULL, ...)
}
\arguments{
  \item{formula}{a formula \code{response ~ predictors}. The response is a
    numeric vector (regression), a numeric matrix such as
    \code{cbind(y1, y2)} (several regression responses) or a factor
    (classification). The predictors are the formula's terms, as
    \code{\link{terms}} gives them: \code{y ~ .} takes every other column
    of \code{data}, \code{y ~ . - a - b} all but \code{a} and \code{b}, and
    a removed variable neither splits nor drops rows for its missing
    values. Every term must be a plain variable: an interaction
    (\code{x1:x2}, \code{x1 * x2}), a computed term (\code{log(x)},
    \code{I(x^2)}) or an \code{offset()} is an error naming it (a tree
    finds interactions by itself; add a computed term to \code{data} as a
    column), as is a formula that leaves no predictor.}
  \item{data}{a data frame holding the variables of \code{formula}.}
  \item{subset}{an optional expression selecting the rows of \code{data}
    to use.}
  \item{na.action}{what to do with rows that have a missing value in the
    response or a predictor: \code{\link{na.omit}} (the default) drops
    them, \code{\link{na.exclude}} drops them but pads
    \code{\link[=fitted.dulmet]{fitted}}, \code{residuals} and
    \code{predict} without new data with \code{NA} at their places,
    \code{\link{na.fail}} stops. The dropped rows are kept in
    \code{fit$na.action}, as \code{\link{lm}} keeps them, and
    \code{print} counts them.}
  \item{x}{the predictors: a data frame, a matrix or a single vector.
    Unnamed matrix columns are called \code{x1}, \code{x2}, \ldots; at
    least one column is needed, and named columns need names of their own
    (none empty, none twice), since new data are matched by name.}
  \item{y}{the response: a numeric vector or matrix, a factor, or a data
    frame whose columns are all numeric or all factors (several
    classification responses).}
  \item{maxdepth}{maximum depth in levels of nodes: 1 is the root alone, 3
    allows two levels of splits (the tree that \pkg{rpart} builds with its
    \code{maxdepth = 2}, which counts edges). Default 3 for a depth-limited
    tree; with
    \code{maxsize}, the default is \code{min(maxsize, 31)}, which does not
    limit the tree. A whole number from 1 to 31. A tree cannot be deeper
    than \code{nobs - minnodesize + 1} levels, so a larger value is lowered
    to that for the search. The tree record of a depth-limited search holds
    \eqn{2^d - 1}{2^d - 1} nodes for the depth \eqn{d} searched, and its
    \eqn{5 (2^d - 1)} values (times \eqn{d} with \code{all = TRUE}) must
    stay below \eqn{2^{31}}{2^31}: \eqn{d} is then at most 28, or 24 with
    \code{all = TRUE}. R holds the record, with one more tree for the
    library's single best one, three times during the search (its own
    vectors and the copies \code{.Fortran} makes in and out), and these
    \eqn{24 \cdot 5 (2^d - 1) (t + 1)}{24 * 5 (2^d - 1) (t + 1)} bytes for
    \eqn{t} trees may take at most a quarter of the machine's memory
    (\code{MemTotal} of \file{/proc/meminfo}, else 8 GiB assumed; the option
    \code{Dulmet.memory}, in bytes, sets it). A larger depth is an error,
    raised before anything is allocated, that says what the record would
    take and the largest \code{maxdepth} that fits.}
  \item{maxsize}{maximum number of leaves. \code{NULL} (the default) asks
    for a depth-limited tree. A tree cannot have more than
    \code{nobs - minnodesize + 1} leaves, so a larger value is lowered to
    that (and a path of \code{all = TRUE} stops there). Its record holds
    \eqn{5 (2 S - 1)} values per tree for the budget \eqn{S}, under the
    same bounds as for \code{maxdepth}.}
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
  \item{smallest}{if \code{TRUE} (the default), return among the trees of
    the optimal risk under the limits the one with the fewest leaves; if
    \code{FALSE}, the first optimal tree of the search. See Details.}
  \item{xval}{cross-validation of a path (\code{all = TRUE} only): 0 (the
    default) for none, a number of folds \eqn{k \ge 2}, or a vector
    giving the fold of every observation used. See
    \code{\link{dulmet_select}}.}
  \item{sorted}{if \code{TRUE}, scan the split points of each predictor in
    sorted order (depth-limited trees only). Categorical predictors are
    then split by thresholds on their category codes, not by subsets.}
  \item{bb}{if \code{TRUE}, find the risk by branch and bound (size-limited
    trees only); see Details.}
  \item{boundh}{size-limited trees only: an upper bound on the risk at the
    root. The root takes the best split tree whose risk is below
    \code{boundh}, even one worse than the root alone, and stays a single
    leaf when there is none. By default there is no bound.}
  \item{time_limit}{\code{NULL} (no limit) or the seconds the search may
    take. When they have passed, the search stops and returns the best tree
    found so far, with a warning; its \code{optimal} is \code{FALSE} and
    print says it is not proven optimal. A search that has not completed
    its first candidate by then (half a second later, or up to ten seconds
    for long limits) returns the root alone. The limit holds for the
    whole fit: the smallest-tree searches (\code{smallest}) and the
    refits of the folds (\code{xval}) share it. Once it has struck, the
    smallest-tree step is skipped (the tree found stays) and a path comes
    back without cross-validated risks, with a warning.}
  \item{progress}{if \code{TRUE}, a fit that runs longer than two
    seconds shows one progress bar (the \pkg{cli} package's where it is
    installed, else a line of its own), labelled with the step under way
    (\code{"first tree"}, \code{"smallest tree"}, \code{"fold k of K"}):
    the share of the fit done, from the share of each search's root splits
    tried, and an estimate of the time left. Neither goes backwards. A
    function \code{function(step, share, left)} instead receives every
    update (\code{left} in seconds, \code{Inf} while unknown) and, once the
    fit is done, \code{step = NULL}. By default only in interactive
    sessions.}
  \item{threads}{the number of threads of the search, 1 to 255. By default
    \code{getOption("Dulmet.threads")}, else the cores R may use
    (\code{parallel::detectCores()}, at most \env{OMP_THREAD_LIMIT}, and
    at most 2 when \env{_R_CHECK_LIMIT_CORES_} is set); with a
    \code{cluster}, the threads of each of its workers, by default 1. The
    tree is the same for any number of threads.}
  \item{cluster}{a cluster from \code{\link[parallel]{makeCluster}}, or
    \code{NULL}. A depth-limited search of three or more split levels then
    shares the splits of the root out over the cluster's workers and this
    session, one share each; the workers load this package from the
    library it was loaded from here (so it must be installed there on every
    machine); the tree is the one the search finds alone. The shares solve
    again the subtrees they have in common, so the time falls less than
    the number of processes grows, and less the deeper the tree. Other searches (the library says which: sums of squares,
    categorical predictors, leaf limits, sorted searches, fewer than three
    split levels) run in this session, and the workers are not asked
    anything; so does a search too small to gain from them: one whose
    search one split level shallower ends within
    \code{getOption("Dulmet.cluster_seconds")} seconds (default 0.004; 0
    shares every search the library divides). Ctrl-C stops the workers' chunks (through a file in this
    session's temporary folder, which a worker on another machine does not
    see: its chunk then runs to its end) and waits for them, so the cluster
    answers the next call. A stopped cluster is refused.}
  \item{\dots}{nothing: an argument that \code{dulmet} does not have is an
    error naming it. Those of \pkg{rpart} name their counterparts here:
    \code{weights} (case weights are not supported; the weights are class
    priors, \code{prior}, and losses, \code{loss}), \code{cp} (limit the
    tree by \code{maxdepth} or \code{maxsize}, chosen by
    \code{xval}), \code{control}, \code{minsplit} and \code{minbucket}
    (the limits are arguments: \code{minnodesize} is rpart's
    \code{minbucket}), \code{method} (the measure follows from the
    response) and \code{parms} (\code{prior}, \code{loss}).}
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

  \emph{Measure.} A numeric response (integer included) gives a regression
  tree, a factor, character or logical response a classification tree;
  \code{print} says which and why. Turn whole-number classes into a
  factor for classification. A numeric response is centred on one of its
  values near the middle and divided by a power of two before the search,
  so that the library's one-pass sums of squares keep their digits for any
  offset and any scale within the double range; risks, predictions, fitted
  values and residuals are on the response's own scale. A risk that comes
  back negative or not finite leaves \code{optimal = FALSE}, with a warning.

  \emph{Predictors.} Numeric and integer predictors are split by
  thresholds \code{x <= v}, where \code{v} is a value seen in the data;
  \code{Date}, \code{POSIXct} and \code{difftime} predictors likewise, on
  the numbers underneath, and shown as dates, times or durations;
  ordered factors by thresholds on their levels; logicals into
  \code{FALSE} and \code{TRUE}. Unordered factors and character vectors
  are split by subsets of their categories (\code{x in \{a, b\}}); at most
  31 categories may occur, and unused levels are dropped. In
  \code{\link[=predict.dulmet]{predict}}, a level of the factor without
  training objects goes to the right child, as a subset split sends the
  categories outside its subset, and a level the factor does not have
  stops with an error naming the factor and its new levels (for ordered
  factors too).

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

  \emph{Ties and the smallest tree.} Among trees of equal risk the search
  finds first the one of the lowest predictor, then the lowest split; a
  split is kept only when it lowers the risk strictly. That tree can still
  hold splits that buy nothing overall (a split whose children are split
  again to the same total). With \code{smallest = TRUE} the fit goes on
  to the size-limited search's tree at the first leaf budget below the
  first tree's leaf count whose best risk reaches the optimum (equal up to
  \eqn{10^{-12}} of the root's risk, as sums of squares in another order may
  differ in the last bits); when no such budget exists the first tree
  stays. For misclassification in depth mode (no \code{all},
  \code{sorted} or \code{bb}) one depth search
  finds that tree at once: it ranks trees by risk, then leaves, adding to
  each whole risk a share per leaf too small to outweigh one error, and
  takes the first best split node by node, which is the size-limited
  search's tree at the fewest leaves (or the first tree when it has as
  few). With \code{maxsize} that search, at the depth the budget allows,
  answers too when its tree fits the budget. Expected risk and sums of
  squares keep the size-limited searches below: their sums are not exact,
  so a leaf's share could not be told from rounding. For misclassification
  otherwise, and expected risk with positive priors and
  non-negative losses the budgets are tried from the top down, each by one
  size-limited tree search whose root starts just above the optimum (the
  same tree as without that bound), in steps that double until a budget
  falls short, then halving the gap to the last budget that reached. For
  sums of squares, which may round below zero, one all-sizes search gives
  the best risk of every budget below the first tree's leaves, and one
  size-limited search follows when a smaller tree exists. That search
  answers only the budgets that reach the optimum (up to the tolerance)
  and follows only the splits whose subtrees' least risks can add up to
  it, taking those least risks from the depth search: exact risks for
  those budgets, at about the cost of one more depth search.

  \emph{What the smallest tree costs.} Measured on one shared machine,
  one thread (first tree against smallest tree, leaves in parentheses):
  misclassification, by the one depth search: continuous sets of 900 to
  20000 rows at \code{maxdepth = 3} 0.9 to 1.2 times the first tree;
  binarised benchmark sets at \code{maxdepth = 5} 1.1 to 1.4 times; iris,
  where many trees reach risk 0 and the fewest leaves take a proof, at
  \code{maxdepth = 4} 0.010 s against 0.004 s (8, 7), at 5 0.005 s
  against 0.02 s (12, 8), at 6 0.007 s against 0.1 s (13, 8), at 8 0.01 s
  against 0.5 s (16, 8). The size-limited searches grow faster with the
  depth than depth-limited ones, and the search that proves a budget
  short costs the most, so their share rises with \code{maxdepth}. Sums
  of squares, mtcars (first tree against smallest tree, one run): at
  \code{maxdepth = 3} 0.008 s against 0.007 s (4, 4), at 4 0.011 s
  against 0.014 s (8, 8), at 5 0.064 s against 0.14 s (16, 16), where
  the all-sizes search over every budget took 0.37 s and 20 s at 4 and
  5; at 6, where the optimum is near zero and a tree of 26 leaves reaches
  it, 0.09 s against 3.6 s (29, 26), nearly all of it the size-limited
  tree search at 26 leaves; at 24 the search of the budgets over trees of
  pure leaves takes minutes. \code{smallest = FALSE} saves that time. A path over depths
  (\code{all = TRUE}) does this for every limit and its cross-validation
  for every fold; a path over sizes takes the first tree of each risk
  along the path, at no cost. \code{smallest} is not applied with
  \code{boundh}. Sorted searches see categorical predictors as ordered
  codes in the size searches too, as they split them.

  The search is exhaustive: its cost grows quickly with the depth and the
  number of distinct predictor values.

  \emph{Interrupting.} A search can be interrupted at any time (Ctrl-C or
  Esc): it stops within a fraction of a second and R signals its usual
  \code{interrupt} condition; the session is left as it was.
}
\value{
  An object of class \code{"dulmet"}, or with \code{all = TRUE} a
  \code{\link[=print.dulmet_path]{"dulmet_path"}}: a list of
  \code{"dulmet"} trees, element \eqn{k} for limit \eqn{k}. A
  \code{"dulmet"} object is a list with, among others:
  \item{risk}{the risk of the tree.}
  \item{optimal}{\code{TRUE} when every search of the fit was complete,
    \code{FALSE} when \code{time_limit} stopped one.}
  \item{frame}{a data frame of the nodes in preorder: \code{node} (the
    position in preorder: the root is 1 and a split node's left child
    follows it; \code{print}, \code{predict(type = "node")},
    \code{summary} and \code{\link{as.party.dulmet}} all use these
    numbers), \code{parent},
    \code{depth} (in levels of nodes, as \code{maxdepth} counts them: the
    root is at depth 1), \code{var} (predictor number, 0 for a leaf),
    \code{index} (the split on the predictor's codes), \code{left},
    \code{right} (rows of the children), \code{risk} (of the leaf, or of
    the subtree below a split) and \code{n} (training objects).}
  \item{rules}{the split of every node in the user's values.}
  \item{where}{the row of \code{frame} of the leaf of every training
    object.}
  \item{variable.importance}{the risk each predictor's splits take off,
    see \code{\link{fitted.dulmet}}.}
  \item{na.action}{the rows dropped for missing values, if any.}
  \item{call, control, response, predictors}{the call, the limits and the
    codings used.}
}
\seealso{
  \code{\link{predict.dulmet}}, \code{\link{print.dulmet}},
  \code{\link{as.party.dulmet}}, \code{\link{print.dulmet_path}},
  \code{\link{dulmet_select}}, \code{\link{fitted.dulmet}}.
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

# Missing values are dropped, and counted by print.
dulmet(Ozone ~ Temp + Wind, data = airquality, maxdepth = 2)

# The first optimal tree against the smallest one of the same risk.
first <- dulmet(Species ~ ., data = iris, maxdepth = 4, smallest = FALSE)
small <- dulmet(Species ~ ., data = iris, maxdepth = 4)
c(first$risk, small$risk)
c(sum(first$frame$var == 0), sum(small$frame$var == 0))

# The matrix form.
dulmet_fit(as.matrix(mtcars[c("wt", "hp")]), mtcars$mpg, maxdepth = 2)

# Two threads; the tree does not depend on their number.
dulmet(Species ~ ., data = iris, maxdepth = 4, threads = 2)
}
\keyword{tree}
