# The steps of a single-tree fit: the first tree's searches and the
# smallest tree's (fit_plan() chooses among them).

# The tree search under the request's limits.
first_tree <- function(job, result = NULL) {
  sorted <- if (job$control$sorted) sorted_bit else 0L
  found <- record_tree(job_search(job, bitwOr(type_tree, sorted)))
  job_fit(job, found$block, found$risk)
}

# Branch and bound reports the risk alone. Its tree comes from the
# tree-recording search, started just above that risk so that it prunes
# as well; the first tree of that risk is the same either way.
branch_and_bound <- function(job, result = NULL) {
  bound <- job_search(job, type_branch_and_bound, ntreevalues = 5L)$risks[1L]
  start <- bound + abs(bound) * 4 * .Machine$double.eps + .Machine$double.xmin
  if (!is.null(job$control$boundh)) start <- min(start, job$control$boundh)
  found <- record_tree(job_search(job, type_tree, boundh = start))
  if (!job_stopped(job) && !isTRUE(all.equal(found$risk, bound, tolerance = 1e-12)))
    warning(sprintf("branch and bound found risk %.17g, the recorded tree has %.17g",
                    bound, found$risk), call. = FALSE)
  job_fit(job, found$block, found$risk)
}

# The depth search that counts leaves: the first tree and the smallest at
# once, or NULL where the library does not serve it.
fewest_leaves_tree <- function(job) {
  out <- job_search(job, bitwOr(type_tree, fewest_leaves_bit))
  if (identical(out$status, reject_fewest_leaves)) return(NULL)
  found <- record_tree(out)
  job_fit(job, found$block, found$risk)
}

# The single-tree size searches let the root take the best split tree
# below boundh even when it is worse than the root alone; without a bound
# of the user's, a tree is only kept if it respects minnodesize.
root_alone_if_penalised <- function(job, fit) {
  leaves <- fit$frame$var == 0L
  if (!is.null(job$control$boundh) || all(fit$frame$n[leaves] >= job$control$minnodesize))
    return(fit)
  root <- job_search(job, type_tree, maxdepth = 1L, maxsize = NULL, boundh = NULL,
                     ntreevalues = 5L)
  job_fit(job, matrix(root$trees[, , 1L], ncol = 5L), root$risks[1L])
}

# The size searches of the smallest-tree step (see R/smallest.R).
job_size_steps <- function(job) {
  size_steps(function(...) job_search(job, ...), job$control, job$predtypes, job$resp)
}

# The fewest leaves among the trees of the fit's risk, by size searches.
smallest_by_size <- function(job, fit) {
  steps <- job_size_steps(job)
  found <- smallest_found(list(block = fit$block, risk = fit$risk), job_root_risk(job),
                          steps$leaves_of, steps$risks, steps$tree,
                          stopped = function() job_stopped(job), reach = steps$reach,
                          fewest_tree = steps$fewest_tree)
  if (identical(found$block, fit$block)) fit else job_fit(job, found$block, found$risk)
}

# A size request's smallest tree from the depth search that counts leaves,
# at the depth that many leaves allow (see R/smallest.R); NULL where that
# search does not answer it.
fewest_leaves_within <- function(job, fit) {
  control <- job$control
  depth <- min(control$depth, control$maxsize)
  out <- job_search(job, 1L + fewest_leaves_bit, maxdepth = depth, maxsize = NULL,
                    boundh = NULL, ntrees = 1L, ntreevalues = as.integer(5L * (2L^depth - 1L)))
  if (!identical(out$status, status_completed)) return(NULL)
  tree <- record_tree(out)
  leaves_of <- job_size_steps(job)$leaves_of
  leaves <- leaves_of(tree$block)
  if (leaves > control$maxsize || !identical(tree$risk, fit$risk)) return(NULL)
  if (leaves_of(fit$block) == leaves) fit else job_fit(job, tree$block, tree$risk)
}
