# The front end's side of the library's hooks in R: what one fit allows
# (a time limit, a progress bar), handed to each search through options,
# and what the hooks report back (stopped by the user, by the caller's
# stop file or by the time).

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
# `progress` is TRUE, FALSE or a function(step, share, left) that receives
# every update of the fit's one bar (and NULLs once the fit is done).
# A search run under a `stop_file` stops once that file exists.
new_watch <- function(time_limit, progress, stop_file = NULL) {
  watch <- new.env(parent = emptyenv())
  watch$clock <- getOption("dulmet.clock", elapsed_seconds)
  watch$time_limit <- check_time_limit(time_limit)
  watch$deadline <- watch$clock() + watch$time_limit
  watch$bar <- new_bar(check_progress(progress))
  watch$stop_file <- stop_file
  watch$timed_out <- FALSE
  watch
}

check_progress <- function(progress) {
  if (is.function(progress)) return(progress)
  if (check_flag(progress, "progress")) bar_sink() else NULL
}

# Evaluates `call` (the one call into the library) with the hooks' options
# set; returns its value and how the search was stopped.
watched <- function(watch, call) {
  outcome <- new.env(parent = emptyenv())
  outcome$stopped <- "none"
  left <- if (is.null(watch)) Inf else watch$deadline - watch$clock()
  bar <- if (is.null(watch)) NULL else watch$bar
  old <- options(dulmet.time_limit = if (is.finite(left)) max(left, 0) else NULL,
                 dulmet.progress = bar_search(bar),
                 dulmet.stop_file = if (!is.null(watch)) watch$stop_file,
                 dulmet.outcome = outcome)
  on.exit(options(old))
  value <- call
  # An R error met inside the search (a limit of setTimeLimit) stopped it
  # there; it is raised here, where R can handle it.
  if (!is.null(outcome$error)) stop(outcome$error, call. = FALSE)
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

# One fit, one bar. The fit is a plan of steps: the first tree, the
# smallest tree, and the folds of the cross-validation, each fold a fit of
# its own with the same two parts. Each step owns a stretch of the bar in
# proportion to its weight; each search within a step takes the share
# `search_stretch` of what the step has left, so no later search can pull
# the bar back. The time left is the elapsed time scaled by the share to
# go, and is never shown higher than it was.
search_stretch <- 0.8

new_bar <- function(sink, clock = function() proc.time()[["elapsed"]]) {
  if (is.null(sink)) return(NULL)
  bar <- new.env(parent = emptyenv())
  bar$sink <- sink
  bar$clock <- clock
  bar$start <- clock()
  bar$plan <- list(list(step = "first tree", from = 0, to = 1))
  bar$folds <- 0L
  bar$fold <- 0L
  bar$shown <- 0
  bar$left <- Inf
  bar_enter(bar, "first tree")
  bar
}

# The steps of a fit: the first tree, the smallest tree when it is sought,
# and refits of both on the folds `xval` asks for (check_xval()).
bar_plan <- function(bar, smallest, xval) {
  if (is.null(bar)) return(invisible())
  folds <- if (is.null(xval)) 0L else if (length(xval) == 1L) as.integer(xval) else
    length(unique(xval))
  parts <- c("first tree", if (smallest) "smallest tree")
  steps <- c(parts, if (folds > 0L) sprintf("fold %d of %d", seq_len(folds), folds))
  weights <- rep(1, length(steps))
  ends <- cumsum(weights) / sum(weights)
  bar$plan <- Map(function(step, from, to) list(step = step, from = from, to = to),
                  steps, c(0, ends[-length(ends)]), ends)
  bar$parts <- parts
  bar$folds <- folds
  bar_enter(bar, "first tree")
}

bar_span <- function(bar, step) {
  for (p in bar$plan) if (identical(p$step, step)) return(p)
  NULL
}

# Moves the bar to a step of the plan. Within a fold the fit's own steps
# share out the fold's stretch and keep the fold's label.
bar_enter <- function(bar, step) {
  if (is.null(bar)) return(invisible())
  span <- if (bar$fold > 0L) {
    fold <- bar_span(bar, sprintf("fold %d of %d", bar$fold, bar$folds))
    part <- match(step, bar$parts)
    if (is.na(part)) return(invisible())
    width <- (fold$to - fold$from) / length(bar$parts)
    list(step = fold$step, from = fold$from + (part - 1L) * width,
         to = fold$from + part * width)
  } else {
    bar_span(bar, step)
  }
  if (is.null(span)) return(invisible())
  bar$step <- span$step
  bar$from <- bar$search_from <- bar$search_to <- span$from
  bar$to <- span$to
  bar_update(bar, 0)
  invisible()
}

bar_next_fold <- function(bar) {
  if (is.null(bar) || bar$fold >= bar$folds) return(invisible())
  bar$fold <- bar$fold + 1L
  bar_enter(bar, bar$parts[1L])
}

# A new search within the current step: its stretch of the bar, and the
# reporter the library's hook calls with the share of its root's splits.
bar_search <- function(bar) {
  if (is.null(bar)) return(NULL)
  bar$search_from <- bar$search_to
  bar$search_to <- bar$search_from + search_stretch * (bar$to - bar$search_from)
  # An error never leaves the reporter: the hook takes a jump out of it
  # for the user's interrupt.
  function(share) tryCatch(bar_update(bar, share), error = function(e) NULL)
}

bar_update <- function(bar, share) {
  at <- bar$search_from + min(max(share, 0), 1) * (bar$search_to - bar$search_from)
  bar$shown <- max(bar$shown, at)
  elapsed <- bar$clock() - bar$start
  if (bar$shown > 0) bar$left <- min(bar$left, elapsed * (1 - bar$shown) / bar$shown)
  to_sink(bar, bar$step, bar$shown, bar$left)
}

bar_done <- function(bar) {
  if (!is.null(bar)) to_sink(bar, NULL, 1, 0)
  invisible()
}

# A sink that fails is dropped: the fit goes on without a bar.
to_sink <- function(bar, step, share, left) {
  tryCatch(bar$sink(step, share, left), error = function(e) bar$sink <- function(...) NULL)
  invisible()
}

format_left <- function(seconds) {
  if (!is.finite(seconds)) return("time left unknown")
  if (seconds < 60) return(sprintf("about %.0f s left", ceiling(seconds)))
  if (seconds < 3600) return(sprintf("about %.0f min left", ceiling(seconds / 60)))
  sprintf("about %.1f h left", seconds / 3600)
}

# The bar on the message stream: cli's, which R users know, where it is
# installed; else a line of our own, drawn after two seconds.
bar_sink <- function() {
  if (requireNamespace("cli", quietly = TRUE)) cli_sink() else line_sink()
}

cli_sink <- function() {
  # cli evaluates the format in here: `::` must be found.
  shown <- new.env(parent = baseenv())
  id <- NULL
  function(step, share, left) {
    if (is.null(step)) {
      if (!is.null(id)) cli::cli_progress_done(id = id, .envir = shown)
      id <<- NULL
      return(invisible())
    }
    shown$step <- step
    shown$left <- format_left(left)
    if (is.null(id))
      id <<- cli::cli_progress_bar(total = 1000, clear = TRUE, .auto_close = FALSE,
                                   format = "{step} {cli::pb_bar} {cli::pb_percent} | {left}",
                                   .envir = shown)
    cli::cli_progress_update(id = id, set = round(1000 * share), .envir = shown)
  }
}

line_sink <- function(clock = function() proc.time()[["elapsed"]]) {
  start <- clock()
  drawn <- FALSE
  last <- -Inf
  function(step, share, left) {
    now <- clock()
    if (is.null(step)) {
      if (drawn) cat("\r", strrep(" ", 78), "\r", sep = "", file = stderr())
      return(invisible())
    }
    if (now - start < 2 || now - last < 0.25) return(invisible())
    last <<- now
    drawn <<- TRUE
    filled <- round(30 * share)
    cat(sprintf("\r%s |%s%s| %3.0f%% %s   ", step, strrep("=", filled),
                strrep(" ", 30 - filled), 100 * share, format_left(left)), file = stderr())
  }
}
