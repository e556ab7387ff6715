# A time limit that strikes in any step of a fit (its first tree, the
# smallest-tree searches, a cross-validation fold) leaves no tree labelled
# optimal. A clock that advances 1000 s per reading (once as the fit's
# watch starts, once per search) makes the limit strike at search n: every
# search before it has hundreds of seconds left, search n none. One thread
# polls in the same order every run, so the stop falls at the same place:
# at search n, or, where search n ends before its first reading of the
# clock, at the first search after it that reads it.
library(Dulmet)

ticks <- new.env()
old <- options(dulmet.clock = function() {
  ticks$n <- ticks$n + 1
  1000 * ticks$n
})

# Fits `call` with the limit striking at search `strike` (none when NA);
# gives the fit, the searches run and the warnings raised.
fit_striking_at <- function(call, strike) {
  ticks$n <- 0
  warned <- character(0)
  limit <- if (is.na(strike)) NULL else 1000 * strike - 500
  set.seed(3)
  fit <- withCallingHandlers(eval(call, list(limit = limit)), warning = function(w) {
    warned <<- c(warned, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(fit = fit, searches = ticks$n - 1, warned = warned)
}
loss <- matrix(c(0, 1, 1, 3, 0, 1, 1, 4, 0), 3)
all_trees <- function(fit) if (inherits(fit, "dulmet_path")) unclass(fit) else list(fit)

cases <- list(
  "depth-limited tree, squared errors" =
    list(call = quote(dulmet(mpg ~ ., mtcars, maxdepth = 4, time_limit = limit, threads = 1)),
         first = quote(dulmet(mpg ~ ., mtcars, maxdepth = 4, smallest = FALSE, threads = 1))),
  "depth-limited tree, classes" =
    list(call = quote(dulmet(Species ~ ., iris, maxdepth = 4, loss = loss, time_limit = limit,
                             threads = 1)),
         first = quote(dulmet(Species ~ ., iris, maxdepth = 4, loss = loss, smallest = FALSE,
                              threads = 1))),
  # The first search gives the smallest tree: no step of its own.
  "depth-limited tree, misclassification" =
    list(call = quote(dulmet(Species ~ ., iris, maxdepth = 4, time_limit = limit, threads = 1)),
         first = quote(dulmet(Species ~ ., iris, maxdepth = 4, smallest = FALSE, threads = 1)),
         one_search = TRUE),
  "size-limited tree" = list(call = quote(dulmet(Species ~ ., iris, maxsize = 5,
                                                 time_limit = limit, threads = 1)),
                             first = quote(dulmet(Species ~ ., iris, maxsize = 5,
                                                  smallest = FALSE, threads = 1))),
  "path with folds" =
    list(call = quote(dulmet(mpg ~ ., mtcars, maxdepth = 4, all = TRUE, xval = 3,
                             time_limit = limit, threads = 1)),
         first = quote(dulmet(mpg ~ ., mtcars, maxdepth = 4, all = TRUE, smallest = FALSE,
                              threads = 1)),
         unfolded = quote(dulmet(mpg ~ ., mtcars, maxdepth = 4, all = TRUE, threads = 1))))
stopped_in <- character(0)
for (name in names(cases)) {
  cs <- cases[[name]]
  free <- fit_striking_at(cs$call, NA)
  expect_true(all(vapply(all_trees(free$fit), function(t) isTRUE(t$optimal), NA)), info = name)
  first <- fit_striking_at(cs$first, NA)$searches
  before_folds <- if (is.null(cs$unfolded)) free$searches else
    fit_striking_at(cs$unfolded, NA)$searches
  # Every step runs searches of its own, or this case would not reach it.
  if (isTRUE(cs$one_search)) expect_identical(before_folds, first, info = name) else
    expect_true(first >= 1 && before_folds > first, info = name)
  if (!is.null(cs$unfolded)) expect_true(free$searches > before_folds, info = name)
  for (strike in seq_len(free$searches)) {
    got <- fit_striking_at(cs$call, strike)
    at <- got$searches
    step <- if (at <= first) "first tree" else if (at <= before_folds)
      "smallest tree" else "cross-validation fold"
    stopped_in <- c(stopped_in, step)
    info <- sprintf("%s, limit at search %d, stopped at %d (%s)", name, strike, at, step)
    # The fit ends with the search that was stopped: that of the limit or a later one.
    expect_true(at >= strike && at <= free$searches, info = info)
    expect_true(any(grepl("time limit of .* was reached", got$warned)), info = info)
    expect_true(all(vapply(all_trees(got$fit), function(t) isFALSE(t$optimal), NA)),
                info = info)
    expect_true(any(grepl("not proven optimal", capture.output(print(got$fit)))),
                info = info)
    if (step == "cross-validation fold")
      expect_null(attr(got$fit, "cv"), info = info)
  }
}
expect_true(all(c("first tree", "smallest tree", "cross-validation fold") %in% stopped_in))
options(old)
