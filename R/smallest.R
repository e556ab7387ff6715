# The smallest optimal tree: among the trees of the optimal risk under the
# request's limits, the one with the fewest leaves. A size-limited search
# with a leaf budget S and the same depth limit finds the best tree of at
# most S leaves, so the smallest optimal tree is the one found at the
# smallest budget whose risk reaches the optimum; the budgets are bisected.

# Risks that differ by less than this share of the root's risk are taken as
# equal: the size search sums squares in another order than the depth
# search, so equal trees can differ in the last bits.
risk_tolerance <- 1e-12

# `found` is list(block, risk); `leaves_of(block)` counts a block's leaves;
# `size_search(S)` runs the size-limited search for budget S and returns
# list(block, risk). Returns `found` or a tree of fewer leaves and the same
# risk, with risk as the size search reports it.
smallest_found <- function(found, root_risk, leaves_of, size_search) {
  hi <- leaves_of(found$block)
  if (hi <= 1L) return(found)
  tol <- risk_tolerance * abs(root_risk)
  reaches <- function(S) {
    out <- size_search(S)
    if (out$risk <= found$risk + tol) out else NULL
  }
  # The first try at one leaf fewer settles the common case in one search.
  lo <- 0L
  mid <- hi - 1L
  repeat {
    out <- reaches(mid)
    if (is.null(out)) {
      lo <- mid
    } else {
      found <- out
      hi <- min(mid, leaves_of(out$block))
    }
    if (hi - lo <= 1L) break
    mid <- (lo + hi) %/% 2L
  }
  found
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
# a candidate with at most as many leaves.
smallest_depth_path <- function(found, root_risk, leaves_of, size_search_at) {
  tol <- risk_tolerance * abs(root_risk)
  out <- found
  for (k in seq_along(found)) {
    start <- found[[k]]
    if (k > 1L && out[[k - 1L]]$risk <= start$risk + tol &&
        leaves_of(out[[k - 1L]]$block) <= leaves_of(start$block))
      start <- out[[k - 1L]]
    out[[k]] <- smallest_found(start, root_risk, leaves_of, function(S) size_search_at(S, k))
  }
  out
}
