# The smallest optimal tree: among the trees of the optimal risk under the
# request's limits, the one with the fewest leaves. A size-limited search
# with a leaf budget S and the same depth limit finds the best tree of at
# most S leaves, so the smallest optimal tree is the size search's tree at
# the smallest budget whose risk reaches the optimum; the budgets are
# bisected. When no budget below the tree's own leaf count reaches it, the
# tree stays as it is.

# Risks that differ by less than this share of the root's risk are taken as
# equal: the size search sums squares in another order than the depth
# search, so equal trees can differ in the last bits.
risk_tolerance <- 1e-12

# `found` is list(block, risk); `leaves_of(block)` counts a block's leaves;
# `size_search(S)` runs the size-limited search for budget S and returns
# list(block, risk). `known`, a tree within the same limits that reaches
# the risk, narrows the budgets to try.
smallest_found <- function(found, root_risk, leaves_of, size_search, known = NULL) {
  own <- leaves_of(found$block)
  hi <- if (is.null(known)) own else min(own, leaves_of(known$block))
  if (own <= 1L) return(found)
  tol <- risk_tolerance * abs(root_risk)
  best <- NULL
  best_budget <- NA_integer_
  lo <- 0L
  # One leaf fewer first: it settles the common case in one search.
  mid <- hi - 1L
  while (mid > lo) {
    out <- size_search(mid)
    if (out$risk <= found$risk + tol) {
      best <- out
      best_budget <- mid
      hi <- min(mid, leaves_of(out$block))
    } else {
      lo <- mid
    }
    mid <- (lo + hi) %/% 2L
  }
  if (hi == own) return(found)
  # The tree of the smallest budget itself, whichever budget led there.
  if (!identical(best_budget, hi)) best <- size_search(hi)
  best
}

# Along a path of size limits, tree S is the first tree of the path, from
# budget 1 on, that reaches tree S's risk.
smallest_size_path <- function(found, root_risk) {
  tol <- risk_tolerance * abs(root_risk)
  risks <- vapply(found, `[[`, 0, "risk")
  lapply(seq_along(found), function(S) found[[which(risks <= risks[S] + tol)[1L]]])
}

# Along a path of depth limits, each limit bisects its own budgets; the
# smallest tree of the limit before, when it reaches this limit's risk, is
# known to be admissible here.
smallest_depth_path <- function(found, root_risk, leaves_of, size_search_at) {
  tol <- risk_tolerance * abs(root_risk)
  out <- found
  for (k in seq_along(found)) {
    known <- if (k > 1L && out[[k - 1L]]$risk <= found[[k]]$risk + tol) out[[k - 1L]]
    out[[k]] <- smallest_found(found[[k]], root_risk, leaves_of,
                               function(S) size_search_at(S, k), known)
  }
  out
}
