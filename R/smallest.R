# The smallest optimal tree: among the trees of the optimal risk under the
# request's limits, the one with the fewest leaves: the size-limited
# tree search's tree at the first budget whose best risk reaches the
# optimum. When no budget below the tree's own leaf count does, the tree
# stays as it is.
#
# How the budget is found. When every leaf risk is a non-negative number
# (misclassification; expected risk with positive priors and non-negative
# losses), each budget tried runs one size-limited tree search whose root
# starts just above the optimum: a search that cannot reach it prunes
# early, and one that does returns its tree, the same tree as without the
# bound (its root adopts the first split of least risk either way, and a
# first child at or above the bound cannot be part of a sum below it).
# Budgets go down from the tree's own leaf count in steps that double,
# then halve the gap between the last budget that reached and the first
# that did not. Measured on iris at maxdepth 6 (answer 8 leaves of the
# first tree's 13): budgets 12 to 9 take 0.24 to 0.44 s each, 8 takes
# 6.4 s and 7 (the proof that 7 is short) 6.8 s, while 6 and 5 below take
# 2.8 and 0.26 s: every order pays for 7 and 8, the budgets well above the
# answer are cheap, and doubling steps keep a tree far larger than the
# answer from costing one search per leaf.
# Sums of squares may round below zero, so there the all-sizes risk search
# gives the best risk of every budget in one pass and one tree search
# follows at the first budget that reaches the optimum. "Reach" compares
# that risk with the first tree's plus `risk_tolerance` of the root's, so
# the library is asked only for the budgets at most that far (bit
# `fewest_leaves_bit` on the all-sizes risk search, the risk to reach as
# `boundh`): every budget above it comes back as Inf, every other with
# the all-sizes search's own risk, bit for bit. That search keeps fronts
# of (leaves, risk) only on the splits near the optimum and takes their
# least risks from the depth search, so it costs about one more depth
# search (mtcars at maxdepth 4 and 5: 0.004 and 0.07 s, the first tree
# 0.005 and 0.07 s; the all-sizes search took 0.37 and 20 s). Where no
# one-pass risk can round below zero the same search also gives the size
# search's tree at that budget (its first candidate whose children's least
# risks add up to the least, told from the exact least risks below the
# bound), so no tree search follows: mtcars at maxdepth 6, 26 leaves
# against the first tree's 29, took 3.3 s with the tree search at 26
# leaves and takes 0.14 s so. Elsewhere the tree search at the budget runs.
# The depth search that seeds the fronts' least risks runs under the same
# bound (mtcars at maxdepth 5 and 6: 0.047 and 0.055 s unbounded, 0.039
# and 0.030 s so; the fronts and tree after it 0.0003 and 0.027 s). Each
# limit of a depth path runs one such call, with its own seed.
# Where the optimum is near zero and the depth is large, the fronts
# themselves grow: many trees of pure leaves reach it, their risks
# differing in rounding only (mtcars at maxdepth 8, 10 and 12: 3.4, 34 and
# 107 s, the first tree under 0.1 s).
# The other way, a depth search carrying (risk, leaves), would compare
# leaves where sums only tie up to the tolerance, and rounding can absorb
# a child's gain (r1' > r1 yet r1' + r2 == r1 + r2); the budgets' risks
# below a bound need no such argument.
#
# Misclassification in depth mode needs none of that. Among the trees of
# the optimal risk, the size search's tree at the fewest leaves L is, node
# by node, the first split whose children's optima add up to the node's
# and whose children's fewest leaves add up to the fewest possible (a node
# whose leaf risk is its optimum stays a leaf): the depth search's first
# best tree under the order (risk, then leaves). When the depth search's
# own first tree has L leaves it is that tree too, since no earlier split
# reaches the optimum at all. Risks are whole numbers, so one depth search
# that adds 2^-(levels + 2) per leaf to every risk compares exactly that
# order (the library's algotype bit `fewest_leaves_bit`), and the fit
# takes its tree in place of the first tree and every size step. Where
# the library does not serve it (counts too large for the values to stay
# exact) it says so and the steps above run. Paths
# over depths keep the steps: there each limit's tree is the lower
# limit's when that is no worse, which may be another tree of as few
# leaves. Expected risk and sums of squares keep them too: their sums are
# not exact, so a leaf's share could not be told from rounding.

# A size request (budget S, depth D) has the same answer where that
# search's tree at depth D' = min(D, S) (no tree of S leaves is deeper)
# has at most S leaves: it is then admissible, so the size optimum is its
# risk, every tree that reaches that risk within S leaves lies within D',
# and the fewest leaves that reach it are its own. The size step keeps the
# size search's tree when it has as few, else takes the size search's tree
# at that budget, which is this tree. With more than S leaves, or a D' too
# deep for a depth record, the steps above run.
fewest_leaves_within_size <- function(resp, control) {
  resp$measure == 1L && is.null(control$boundh) && !control$sorted && !control$all &&
    min(control$depth, control$maxsize) <= 16L
}

# Whether the fewest leaves can be asked of the depth tree search.
fewest_leaves_asked <- function(resp, control) {
  resp$measure == 1L && is.null(control$maxsize) && is.null(control$boundh) &&
    !control$sorted && !control$bb && !control$all
}

# Risks that differ by less than this share of the root's risk are taken as
# equal: the size searches sum squares in another order than the depth
# search, so equal trees can differ in the last bits.
risk_tolerance <- 1e-12

# The searches the smallest-tree step runs, through a fit's `search()`
# under its other limits: the risks of the budgets 1 to S, the tree of
# budget S, and a block's leaf count. Sorted searches split categories as
# ordered codes, so the size searches see them so too.
size_steps <- function(search, control, predtypes, resp) {
  predtype <- if (control$sorted) rep(0L, length(predtypes)) else predtypes
  tree_below <- function(S, depth, bound) {
    out <- search(type_tree, maxdepth = depth, maxsize = S, boundh = bound, ntrees = 1L,
                  ntreevalues = as.integer(5L * (2L * S - 1L)), predtype = predtype)
    list(block = matrix(out$trees[, , 1L], ncol = 5L), risk = out$risks[1L])
  }
  # The tree of budget S when its best risk is at most `risk`, else NULL.
  reach <- function(S, risk, depth = control$depth) {
    bound <- risk + abs(risk) * 4 * .Machine$double.eps + .Machine$double.xmin
    out <- tree_below(S, depth, bound)
    if (out$risk <= risk) out
  }
  list(reach = if (leaf_risks_non_negative(resp)) reach,
       risks = function(S, below = NULL, depth = control$depth) {
         every <- bitwOr(type_risk, every_limit_bit)
         if (!is.null(below) && resp$measure == 0L) {
           out <- search(bitwOr(every, fewest_leaves_bit), maxdepth = depth, maxsize = S,
                         boundh = below, ntrees = S, ntreevalues = 5L, predtype = predtype)
           if (identical(out$status, status_completed)) return(out$risks)
         }
         search(every, maxdepth = depth, maxsize = S, boundh = NULL, ntrees = S,
                ntreevalues = 5L, predtype = predtype)$risks
       },
       tree = function(S, depth = control$depth) tree_below(S, depth, NULL),
       fewest_tree = if (resp$measure == 0L) function(S, below, depth = control$depth) {
         out <- search(bitwOr(type_tree, fewest_leaves_bit), maxdepth = depth, maxsize = S,
                       boundh = below, ntrees = 1L, ntreevalues = as.integer(5L * (2L * S - 1L)),
                       predtype = predtype)
         if (!identical(out$status, status_completed)) return(NULL)
         if (!is.finite(out$risks[1L])) return(list(block = NULL))
         block <- matrix(out$trees[, , 1L], ncol = 5L)
         # The slots of a tree of L leaves, as the tree search of budget L gives them.
         slots <- 2L * sum(parse_block(block, length(predtypes))$var == 0L) - 1L
         list(block = block[seq_len(slots), , drop = FALSE], risk = out$risks[1L])
       },
       leaves_of = function(block) sum(parse_block(block, length(predtypes))$var == 0L))
}

# Whether every leaf risk of the response is a non-negative number.
leaf_risks_non_negative <- function(resp) {
  resp$measure == 1L ||
    (resp$measure == 3L && all(unlist(resp$prior) > 0) && all(unlist(resp$loss) >= 0))
}

# `found` is list(block, risk); `leaves_of(block)` counts a block's leaves;
# `size_risks(S, below)` gives the best risks of the budgets 1 to S (those
# above `below` may come back as Inf) and
# `size_search(S)` the tree of budget S as list(block, risk). `reach(S,
# risk)`, when given, is the tree of budget S if its best risk is at most
# `risk`, else NULL, and replaces the other two. `known`, a tree within the
# same limits that reaches the risk, bounds the budgets. Once `stopped()`
# (a time limit struck), the size searches prove nothing and `found` stays.
# `fewest_tree(S, risk)`, when given, is the size search's tree at the
# fewest budget of at most S whose best risk is at most `risk`, from the
# same search that finds the budget (block NULL where no budget does), or
# NULL where it does not answer; then the other two run only where it
# does not.
smallest_found <- function(found, root_risk, leaves_of, size_risks, size_search,
                           known = NULL, stopped = function() FALSE, reach = NULL,
                           fewest_tree = NULL) {
  own <- leaves_of(found$block)
  hi <- if (is.null(known)) own else min(own, leaves_of(known$block))
  if (own <= 1L || stopped()) return(found)
  tol <- risk_tolerance * abs(root_risk)
  if (!is.null(reach))
    return(smallest_reached(found, found$risk + tol, own, hi, leaves_of, reach, stopped))
  reached <- found$risk + tol
  if (!is.null(fewest_tree)) {
    # Budget `own` is known to reach: only those below it are asked.
    smaller <- fewest_tree(if (hi == own) own - 1L else hi, reached)
    if (stopped()) return(found)
    if (!is.null(smaller) && (hi == own || !is.null(smaller$block)))
      return(if (is.null(smaller$block)) found else smaller)
  }
  budget <- if (hi > 1L) which(size_risks(hi - 1L, reached) <= reached)[1L] else NA_integer_
  if (stopped()) return(found)
  if (is.na(budget)) budget <- hi
  if (budget == own) return(found)
  smaller <- size_search(budget)
  if (stopped()) found else smaller
}

# The fewest leaves whose budget reaches `risk`, from the top down. Budgets
# reach monotonically: each step goes below the last budget that reached
# it (and below its tree's leaves), twice as far each time, until one does
# not; the first budget that reaches lies between that one and the last
# that did, found by halving. Its tree is the last one found when that was
# searched at this budget, else one more search. At `hi` a tree is known
# to reach, at `own` it is `found`.
smallest_reached <- function(found, risk, own, hi, leaves_of, reach, stopped) {
  reached <- list()  # trees by budget
  short <- 0L        # the largest budget known not to reach
  top <- hi          # the smallest budget known to reach
  step <- 1L
  while (top - short > 1L) {
    S <- if (short > 0L) (short + top) %/% 2L else max(top - step, 1L)
    smaller <- reach(S, risk)
    if (stopped()) return(found)
    if (is.null(smaller)) {
      short <- S
    } else {
      reached[[as.character(S)]] <- smaller
      top <- min(S, leaves_of(smaller$block))
      step <- 2L * step
    }
  }
  if (top == own) return(found)
  if (!is.null(reached[[as.character(top)]])) return(reached[[as.character(top)]])
  smaller <- reach(top, risk)
  if (stopped() || is.null(smaller)) found else smaller
}

# Along a path of size limits, tree S is the first tree of the path, from
# budget 1 on, that reaches tree S's risk.
smallest_size_path <- function(found, root_risk) {
  tol <- risk_tolerance * abs(root_risk)
  risks <- vapply(found, `[[`, 0, "risk")
  lapply(seq_along(found), function(S) found[[which(risks <= risks[S] + tol)[1L]]])
}

# Along a path of depth limits, each limit runs its own size searches; the
# smallest tree of the limit before, when it reaches this limit's risk, is
# known to be admissible here. `fewest_tree_at(S, risk, depth)`, when
# given, is `fewest_tree` of smallest_found() at that depth.
smallest_depth_path <- function(found, root_risk, leaves_of, size_risks_at, size_search_at,
                                stopped = function() FALSE, reach_at = NULL,
                                fewest_tree_at = NULL) {
  tol <- risk_tolerance * abs(root_risk)
  out <- found
  for (k in seq_along(found)) {
    known <- if (k > 1L && out[[k - 1L]]$risk <= found[[k]]$risk + tol) out[[k - 1L]]
    out[[k]] <- smallest_found(found[[k]], root_risk, leaves_of,
                               function(S, below = NULL) size_risks_at(S, below, depth = k),
                               function(S) size_search_at(S, k), known, stopped,
                               if (!is.null(reach_at)) function(S, risk) reach_at(S, risk, k),
                               if (!is.null(fewest_tree_at))
                                 function(S, risk) fewest_tree_at(S, risk, depth = k))
  }
  out
}
