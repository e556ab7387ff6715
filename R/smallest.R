# The smallest optimal tree: among the trees of the optimal risk under the
# request's limits, the one with the fewest leaves. The all-sizes search
# under the same depth limit gives in one pass the best risk of every leaf
# budget below the tree's own leaf count; the smallest optimal tree is the
# size-limited search's tree at the first budget that reaches the optimum.
# When none does, the tree stays as it is.

# Risks that differ by less than this share of the root's risk are taken as
# equal: the size searches sum squares in another order than the depth
# search, so equal trees can differ in the last bits.
risk_tolerance <- 1e-12

# The searches the smallest-tree step runs, through a fit's `search()`
# under its other limits: the risks of the budgets 1 to S, the tree of
# budget S, and a block's leaf count. Sorted searches split categories as
# ordered codes, so the size searches see them so too.
size_steps <- function(search, control, predtypes) {
  predtype <- if (control$sorted) rep(0L, length(predtypes)) else predtypes
  list(risks = function(S, depth = control$depth) {
         search(4L, maxdepth = depth, maxsize = S, boundh = NULL, ntrees = S,
                ntreevalues = 5L, predtype = predtype)$risks
       },
       tree = function(S, depth = control$depth) {
         out <- search(1L, maxdepth = depth, maxsize = S, boundh = NULL, ntrees = 1L,
                       ntreevalues = as.integer(5L * (2L * S - 1L)), predtype = predtype)
         list(block = matrix(out$trees[, , 1L], ncol = 5L), risk = out$risks[1L])
       },
       leaves_of = function(block) sum(parse_block(block, length(predtypes))$var == 0L))
}

# `found` is list(block, risk); `leaves_of(block)` counts a block's leaves;
# `size_risks(S)` gives the best risks of the budgets 1 to S and
# `size_search(S)` the tree of budget S as list(block, risk). `known`, a
# tree within the same limits that reaches the risk, bounds the budgets.
# Once `stopped()` (a time limit struck), the size searches prove nothing
# and `found` stays.
smallest_found <- function(found, root_risk, leaves_of, size_risks, size_search,
                           known = NULL, stopped = function() FALSE) {
  own <- leaves_of(found$block)
  hi <- if (is.null(known)) own else min(own, leaves_of(known$block))
  if (own <= 1L || stopped()) return(found)
  tol <- risk_tolerance * abs(root_risk)
  budget <- if (hi > 1L) which(size_risks(hi - 1L) <= found$risk + tol)[1L] else NA_integer_
  if (stopped()) return(found)
  if (is.na(budget)) budget <- hi
  if (budget == own) return(found)
  smaller <- size_search(budget)
  if (stopped()) found else smaller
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
# known to be admissible here.
smallest_depth_path <- function(found, root_risk, leaves_of, size_risks_at, size_search_at,
                                stopped = function() FALSE) {
  tol <- risk_tolerance * abs(root_risk)
  out <- found
  for (k in seq_along(found)) {
    known <- if (k > 1L && out[[k - 1L]]$risk <= found[[k]]$risk + tol) out[[k - 1L]]
    out[[k]] <- smallest_found(found[[k]], root_risk, leaves_of,
                               function(S) size_risks_at(S, k),
                               function(S) size_search_at(S, k), known, stopped)
  }
  out
}
