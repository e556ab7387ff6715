# The front end's side of the library's hooks in R: what one fit allows
# (a time limit, a progress line), handed to each search through options,
# and what the hooks report back (stopped by the user or by the time).

check_time_limit <- function(time_limit) {
  if (is.null(time_limit)) return(Inf)
  if (!is.numeric(time_limit) || length(time_limit) != 1L || is.na(time_limit) ||
      time_limit <= 0)
    stop("'time_limit' must be a positive number of seconds (or NULL for none)", call. = FALSE)
  as.double(time_limit)
}

# Seconds on R's elapsed clock. The option dulmet.clock puts another clock
# in its place, read once as a watch starts and once as each search starts:
# one that advances per reading makes a limit strike at a chosen search.
elapsed_seconds <- function() proc.time()[["elapsed"]]

# One fit's watch over its searches; `timed_out` becomes TRUE once a search
# was stopped by the time limit, so that its tree is not proven optimal.
new_watch <- function(time_limit, progress) {
  watch <- new.env(parent = emptyenv())
  watch$clock <- getOption("dulmet.clock", elapsed_seconds)
  watch$time_limit <- check_time_limit(time_limit)
  watch$deadline <- watch$clock() + watch$time_limit
  watch$progress <- check_flag(progress, "progress")
  watch$timed_out <- FALSE
  watch
}

# Evaluates `call` (the one call into the library) with the hooks' options
# set; returns its value and how the search was stopped.
watched <- function(watch, call) {
  outcome <- new.env(parent = emptyenv())
  outcome$stopped <- "none"
  left <- if (is.null(watch)) Inf else watch$deadline - watch$clock()
  old <- options(dulmet.time_limit = if (is.finite(left)) max(left, 0) else NULL,
                 dulmet.progress = !is.null(watch) && watch$progress,
                 dulmet.outcome = outcome)
  on.exit(options(old))
  value <- call
  if (identical(outcome$stopped, "user")) signal_interrupt()
  if (identical(outcome$stopped, "time")) watch$timed_out <- TRUE
  list(value = value, stopped = outcome$stopped)
}

# The library has consumed R's interrupt to unwind safely; raise it again
# as R would: handlers for "interrupt" see it, then back to the top level.
signal_interrupt <- function() {
  signalCondition(structure(list(), class = c("interrupt", "condition")))
  invokeRestart("abort")
}

time_limit_warning <- function(watch) {
  warning(sprintf("the time limit of %s s was reached: the tree is the best found so far, not proven optimal",
                  format(watch$time_limit)), call. = FALSE)
}
