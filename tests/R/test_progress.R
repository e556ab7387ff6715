# One progress bar per fit: labelled with its step, and neither its share
# nor its time left goes backwards.
library(Dulmet)

recorder <- function() {
  calls <- list()
  sink <- function(step, share, left) calls[[length(calls) + 1L]] <<- list(step = step, share = share, left = left)
  list(sink = sink, calls = function() calls)
}
steps_of <- function(calls) unlist(lapply(calls, `[[`, "step"))
shares_of <- function(calls) vapply(calls, `[[`, 0, "share")
lefts_of <- function(calls) vapply(calls, `[[`, 0, "left")
monotone <- function(calls) {
  shares <- shares_of(calls)
  lefts <- lefts_of(calls)
  n <- length(calls)
  all(diff(shares) >= 0) && all(shares >= 0 & shares <= 1) && all(lefts[-1L] <= lefts[-n])
}

# The bar through its seam, on a clock of our own: searches whose shares
# restart, go back within a search, and a clock that jumps while the share
# stalls (the estimate of the time left then rises; the bar's must not).
now <- 0
rec <- recorder()
bar <- Dulmet:::new_bar(rec$sink, clock = function() now)
Dulmet:::bar_plan(bar, smallest = TRUE, xval = 2)
script <- list(
  function() { report <<- Dulmet:::bar_search(bar); now <<- 1; report(0.5) },
  function() { now <<- 2; report(0.25) },
  function() { now <<- 50; report(0.5) },
  function() { report <<- Dulmet:::bar_search(bar); now <<- 51; report(0) },
  function() { Dulmet:::bar_enter(bar, "smallest tree") },
  function() { report <<- Dulmet:::bar_search(bar); report(1) },
  function() { report <<- Dulmet:::bar_search(bar); report(0.1) },
  function() { Dulmet:::bar_next_fold(bar); report <<- Dulmet:::bar_search(bar); report(0.9) },
  function() { Dulmet:::bar_enter(bar, "smallest tree"); report <<- Dulmet:::bar_search(bar); report(0.2) },
  function() { Dulmet:::bar_next_fold(bar); now <<- 60; report <<- Dulmet:::bar_search(bar); report(1) },
  function() { Dulmet:::bar_next_fold(bar) })  # no third fold: the bar stays
for (step in script) step()
calls <- rec$calls()
expect_true(monotone(calls))
expect_identical(unique(steps_of(calls)), c("first tree", "smallest tree", "fold 1 of 2", "fold 2 of 2"))
expect_true(max(shares_of(calls)) < 1)
first_fold <- which(steps_of(calls) == "fold 1 of 2")
expect_equal(shares_of(calls)[first_fold[1L]], 0.5)  # the fit's own steps take their half
expect_identical(lefts_of(calls)[4L], lefts_of(calls)[3L])  # the clock jumped, the share did not
Dulmet:::bar_done(bar)
expect_null(rec$calls()[[length(rec$calls())]]$step)

# A fit reports its steps in order to a function, ending with NULL.
fits <- list(
  "one tree" = list(args = list(mpg ~ ., mtcars, maxdepth = 3),
                    steps = c("first tree", "smallest tree")),
  # Misclassification: the first search returns the smallest tree itself.
  "one tree, classes" = list(args = list(Species ~ ., iris, maxdepth = 3),
                             steps = "first tree"),
  "no smallest tree" = list(args = list(Species ~ ., iris, maxdepth = 3, smallest = FALSE),
                            steps = "first tree"),
  "a path with folds" = list(args = list(Species ~ ., iris, maxdepth = 3, all = TRUE, xval = 3),
                             steps = c("first tree", "smallest tree", sprintf("fold %d of 3", 1:3))),
  "leaf limits" = list(args = list(mpg ~ ., mtcars, maxsize = 4, all = TRUE, xval = 2),
                       steps = c("first tree", "smallest tree", "fold 1 of 2", "fold 2 of 2")))
for (name in names(fits)) {
  rec <- recorder()
  set.seed(3)
  do.call(dulmet, c(fits[[name]]$args, list(progress = rec$sink)))
  calls <- rec$calls()
  expect_identical(unique(steps_of(calls)), fits[[name]]$steps, info = name)
  expect_true(monotone(calls), info = name)
  expect_null(calls[[length(calls)]]$step, info = name)
}

# Without cli the bar is a line of its own on the message stream, drawn
# once the fit runs for two seconds and cleared at its end.
now <- 0
line <- Dulmet:::line_sink(clock = function() now)
quiet <- capture.output(line("first tree", 0.1, 30), type = "message")
now <- 3
drawn <- capture.output(line("fold 2 of 5", 0.4, 30), type = "message")
cleared <- capture.output(line(NULL, 1, 0), type = "message")
expect_identical(quiet, character())
expect_true(grepl("fold 2 of 5 |============", drawn, fixed = TRUE))
expect_true(grepl("40% about 30 s left", drawn, fixed = TRUE))
expect_true(nzchar(paste(cleared, collapse = "")))
