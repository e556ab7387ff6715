# A fit as a plan: a short list of named steps, each a search (or the
# work after one) run by one executor under the fit's watch. fit_plan()
# alone decides which searches a request runs.

# A step runs `run(job, result)` on the result so far and returns the new
# one; `when(job, result)`, if given, says whether it runs at all, and
# `label`, if given, moves the progress bar to that step first.
plan_step <- function(run, when = NULL, label = NULL) {
  list(run = run, when = when, label = label)
}

# The steps of the job's request, by name.
fit_plan <- function(job) {
  control <- job$control
  size_mode <- !is.null(control$maxsize)
  shrink <- job$smallest && is.null(control$boundh)
  if (control$all) {
    return(c(list("first tree" = plan_step(every_limit_trees)),
             if (shrink) list("smallest tree" = plan_step(
               if (size_mode) smallest_size_trees else smallest_depth_trees,
               when = function(job, found) !found$stopped && found$finite,
               label = "smallest tree")),
             list("path" = plan_step(path_of_trees)),
             if (!is.null(job$folds)) list("folds" = plan_step(cross_validate_folds))))
  }
  # The smallest tree of a size request comes from the depth search that
  # counts leaves where that answers it, else from the size searches.
  smallest <- if (shrink) list("smallest tree" = plan_step(
    if (size_mode && fewest_leaves_within_size(job$resp, control))
      function(job, fit) fewest_leaves_within(job, fit) %||% smallest_by_size(job, fit)
    else smallest_by_size,
    when = function(job, fit) !job_stopped(job) && is.finite(fit$risk),
    label = "smallest tree"))
  # Size searches of a single tree need the root alone checked after them.
  checked <- function(first) {
    if (!size_mode) return(first)
    function(job, result) root_alone_if_penalised(job, first(job, result))
  }
  if (control$bb) return(c(list("first tree" = plan_step(checked(branch_and_bound))), smallest))
  usual <- c(list("first tree" = plan_step(checked(first_tree))), smallest)
  # The depth search that counts leaves is the first tree and the smallest;
  # where the library does not serve it the usual steps run in its place.
  if (shrink && fewest_leaves_asked(job$resp, control))
    return(list("first tree" = plan_step(function(job, result) {
      fewest_leaves_tree(job) %||% run_plan(usual, job)
    })))
  usual
}

# Runs the steps in order; a fit the time limit stopped anywhere is not
# proven optimal as a whole.
run_plan <- function(plan, job) {
  result <- NULL
  for (step in plan) {
    if (!is.null(step$when) && !step$when(job, result)) next
    if (!is.null(step$label)) bar_enter(job$watch$bar, step$label)
    result <- step$run(job, result)
  }
  not_proven_if_stopped(result, job$watch)
}

`%||%` <- function(a, b) if (is.null(a)) b else a
