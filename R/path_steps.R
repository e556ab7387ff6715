# The steps of a path fit: one search for every limit, the smallest tree
# of each, the path, and its cross-validation.

# The all-limits search; `stopped` says the time limit struck during it.
every_limit_trees <- function(job, result = NULL) {
  out <- job_search(job, bitwOr(type_tree, every_limit_bit))
  stopped <- job_stopped(job)
  trees <- lapply(seq_len(job$control$ntrees), function(k) record_tree(out, k))
  # Risks beyond the double range compare equal: no smaller tree is proven.
  list(trees = trees, stopped = stopped,
       finite = all(is.finite(vapply(trees, `[[`, 0, "risk"))))
}

smallest_size_trees <- function(job, found) {
  found$trees <- smallest_size_path(found$trees, job_root_risk(job))
  found
}

smallest_depth_trees <- function(job, found) {
  steps <- job_size_steps(job)
  found$trees <- smallest_depth_path(found$trees, job_root_risk(job), steps$leaves_of, steps$risks,
                                     steps$tree, function() job_stopped(job), steps$reach,
                                     steps$fewest_tree)
  found
}

# Tree k answers the request with limit k.
path_of_trees <- function(job, found) {
  control <- job$control
  size_mode <- !is.null(control$maxsize)
  trees <- lapply(seq_len(control$ntrees), function(k) {
    limits <- control
    if (size_mode) limits$maxsize <- k else limits$maxdepth <- k
    tree <- found$trees[[k]]
    if (found$stopped) return(tryCatch(job_fit(job, tree$block, tree$risk, limits),
                                       error = function(e) NULL))
    job_fit(job, tree$block, tree$risk, limits)
  })
  if (found$stopped) trees <- fill_unfinished(trees, control, size_mode)
  # Limits beyond the depth the rows allow answer with its tree.
  if (!size_mode) for (k in seq_len(control$maxdepth)[-seq_len(control$ntrees)]) {
    trees[[k]] <- trees[[control$ntrees]]
    trees[[k]]$control$maxdepth <- k
  }
  new_path(trees, if (size_mode) "size" else "depth", job$call)
}

# The folds refit the path under the same watch; once the time limit
# struck, their trees say nothing of the limits and the path keeps none.
cross_validate_folds <- function(job, path) {
  if (!job_stopped(job))
    path <- cross_validate(path, job$folds, job$x, job$y, job$resp, function(rows) {
      bar_next_fold(job$watch$bar)
      fit_tree(lapply(job$x, subset_rows, rows), subset_rows(job$y, rows), yname = job$yname,
               options = fold_options(job), watch = job$watch)
    }, function() job_stopped(job))
  if (job_stopped(job))
    warning("the time limit struck before the cross-validation was done: the path has no cross-validated risks",
            call. = FALSE)
  path
}

# A fold's refit: the same request, without folds of its own, in this
# process with the fit's threads.
fold_options <- function(job) {
  options <- job$options
  options$xval <- 0
  options["cluster"] <- list(NULL)
  options["threads"] <- list(job$threads)
  options
}
