# Stopping a long search: SIGINT (Ctrl-C) returns R's interrupt condition
# and leaves the session usable; a time limit returns the best tree found
# so far, marked as not proven optimal; the progress line shows only when
# asked.
library(Dulmet)

# Searches that take hours at depth 5 on random classes (depth 4 takes
# about 15 s); the front end's searches poll for a stop every millisecond.
long_data_code <- c(
  "set.seed(1)",
  "n <- 3000",
  "long <- data.frame(matrix(round(runif(n * 6) * 100), n))",
  "long$y <- factor(sample(1:3, n, TRUE))")
eval(parse(text = long_data_code))

# Misclassified objects of each leaf, counted here.
leaf_errors <- function(fit, y) {
  vapply(which(fit$frame$var == 0L), function(k) {
    obj <- which(fit$where == k)
    length(obj) - max(table(y[obj]))
  }, 0)
}

# SIGINT to an Rscript in the middle of a search.
if (.Platform$OS.type == "unix") {
  script <- tempfile(fileext = ".R")
  out <- tempfile()
  pidfile <- tempfile()
  writeLines(c(
    "library(Dulmet)", long_data_code,
    "cat('searching\\n')",
    "first <- tryCatch(dulmet(y ~ ., long, maxdepth = 5), interrupt = function(e) 'interrupted')",
    "cat('first:', if (identical(first, 'interrupted')) 'interrupted' else 'a tree', '\\n')",
    "second <- dulmet(Species ~ ., iris, maxdepth = 2)",
    "cat('second:', second$risk, '\\n')"), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  system(sprintf("R_LIBS=%s %s %s >%s 2>&1 </dev/null & echo $! >%s",
                 shQuote(paste(.libPaths(), collapse = ":")), shQuote(rscript),
                 shQuote(script), shQuote(out), shQuote(pidfile)))
  pid <- as.integer(readLines(pidfile))  # echo has written it before system() returns
  wait_for <- function(text, seconds) {
    until <- proc.time()[["elapsed"]] + seconds
    while (proc.time()[["elapsed"]] < until) {
      # The shell may not have opened the output file yet.
      if (file.exists(out) && any(grepl(text, readLines(out), fixed = TRUE))) return(TRUE)
      Sys.sleep(0.05)
    }
    FALSE
  }
  expect_true(wait_for("searching", 120))
  Sys.sleep(3)  # well inside the search
  tools::pskill(pid, tools::SIGINT)
  sent <- proc.time()[["elapsed"]]
  # The search alone would run for hours.
  expect_true(wait_for("first:", 60))
  latency <- proc.time()[["elapsed"]] - sent
  expect_true(latency < 10, info = sprintf("the interrupt took %.1f s", latency))
  expect_true(wait_for("second:", 60))
  lines <- trimws(readLines(out))
  expect_true("first: interrupted" %in% lines, info = paste(lines, collapse = "\n"))
  expect_true("second: 50" %in% lines, info = paste(lines, collapse = "\n"))
  tools::pskill(pid)  # in case it still runs
}

# The time limit stops the polls: the best tree so far, a warning, and
# both the object and print say it is not proven optimal. The progress
# line shows on the message stream once the search runs for 2 s (on one
# thread: a threaded root reports its splits as whole tasks end).
started <- proc.time()[["elapsed"]]
messages <- capture.output(
  expect_warning(fit <- dulmet(y ~ ., long, maxdepth = 5, time_limit = 3, progress = TRUE,
                               threads = 1),
                 "time limit of 3 s was reached"),
  type = "message")
expect_true(proc.time()[["elapsed"]] - started < 60)
expect_false(fit$optimal)
expect_true(any(grepl("first tree .*%", messages)))
expect_true(any(grepl("not proven optimal", capture.output(print(fit)))))
expect_true(sum(fit$frame$var == 0L) > 1L)  # some split tree was found in 3 s
expect_identical(fit$frame$risk[fit$frame$var == 0L], leaf_errors(fit, long$y))
expect_identical(fit$risk, sum(leaf_errors(fit, long$y)))
expect_true(fit$risk < length(long$y) - max(table(long$y)))

# A stop between the polls: at depth 4 on 5000 distinct values per
# predictor the search takes longer than the limit, so it is stopped from
# within and answers with the best tree it has found: admissible, its risk
# the squared errors of its leaves, no more than the root's. Without
# progress nothing is shown.
set.seed(2)
wide <- data.frame(matrix(runif(5000 * 8), 5000))
wide$y <- wide$X1 + rnorm(5000)
messages <- capture.output(
  expect_warning(fit <- dulmet(y ~ ., wide, maxdepth = 4, time_limit = 1, progress = FALSE),
                 "not proven optimal"),
  type = "message")
expect_false(fit$optimal)
expect_false(any(grepl("first tree", messages)))
squared_errors <- vapply(which(fit$frame$var == 0L), function(k) {
  y <- wide$y[fit$where == k]
  sum((y - mean(y))^2)
}, 0)
expect_equal(fit$risk, sum(squared_errors))
expect_true(fit$risk <= sum((wide$y - mean(wide$y))^2))

# All limits at once: every tree of the path is admissible and marked.
# The search reports the share of its root's splits to the fit's bar as
# it goes, never backwards.
reports <- list()
to_reports <- function(step, share, left) reports[[length(reports) + 1L]] <<- c(share, left)
expect_warning(path <- dulmet(y ~ ., long, maxdepth = 5, all = TRUE, time_limit = 1,
                              progress = to_reports, threads = 1),
               "time limit")
shares <- vapply(reports, `[`, 0, 1L)
lefts <- vapply(reports, `[`, 0, 2L)
expect_true(any(shares > 0 & shares < 1))
expect_true(all(diff(shares) >= 0) && all(lefts[-1L] <= lefts[-length(lefts)]))
expect_identical(length(path), 5L)
expect_true(all(!vapply(path, `[[`, NA, "optimal")))
risks <- vapply(path, `[[`, 0, "risk")
expect_true(all(diff(risks) <= 0))
for (k in seq_along(path))
  expect_identical(path[[k]]$risk, sum(leaf_errors(path[[k]], long$y)), info = k)
expect_true(any(grepl("not proven optimal", capture.output(print(path)))))

# A limit that a search keeps: the complete search, proven optimal.
expect_silent(limited <- dulmet(Species ~ ., iris, maxdepth = 3, time_limit = 60))
free <- dulmet(Species ~ ., iris, maxdepth = 3)
expect_true(limited$optimal)
expect_identical(limited$frame, free$frame)
expect_true(any(grepl("^Optimal tree", capture.output(print(limited)))))

# One watch over the whole fit. Once the limit struck, the smallest-tree
# step and the cross-validation are skipped and every tree is marked. A
# watch struck from the start lets the searches run in full, so the tree
# is the search's first optimal one, not the smaller tree it would become
# (expected risk: the smallest tree takes steps of its own). For
# misclassification the first search is the one that counts leaves.
struck <- function() {
  watch <- Dulmet:::new_watch(NULL, FALSE)
  watch$timed_out <- TRUE
  watch
}
leaves <- function(fit) sum(fit$frame$var == 0L)
struck_loss <- matrix(c(0, 1, 1, 3, 0, 1, 1, 4, 0), 3)
first <- dulmet(Species ~ ., iris, maxdepth = 4, loss = struck_loss, smallest = FALSE)
small <- dulmet(Species ~ ., iris, maxdepth = 4, loss = struck_loss)
expect_true(leaves(small) < leaves(first))  # the fixture has a smaller optimal tree
stopped <- Dulmet:::fit_tree(as.list(iris[1:4]), iris$Species, yname = "Species",
                             options = Dulmet:::fit_options(maxdepth = 4, loss = struck_loss),
                             watch = struck())
expect_identical(stopped$frame, first$frame)
counted <- Dulmet:::fit_tree(as.list(iris[1:4]), iris$Species, yname = "Species",
                             options = Dulmet:::fit_options(maxdepth = 4), watch = struck())
expect_identical(counted$frame, dulmet(Species ~ ., iris, maxdepth = 4)$frame)
expect_false(counted$optimal)
expect_false(stopped$optimal)
expect_true(any(grepl("not proven optimal", capture.output(summary(stopped)))))
expect_false(any(grepl("not proven optimal", capture.output(summary(small)))))

# A limit that strikes in the middle of a step: the size searches done so
# far prove nothing and the tree found stays; a fold stops the
# cross-validation. Each case beside its run without a stop.
for (stop_it in c(FALSE, TRUE)) {
  flag <- FALSE
  searched <- 0L
  found <- list(block = "five leaves", risk = 1)
  out <- Dulmet:::smallest_found(found, 10, function(block) 5L,
                                 function(S, below = NULL) { flag <<- stop_it; c(3, 2, 1, 1) },
                                 function(S) { searched <<- searched + 1L
                                               list(block = "three leaves", risk = 1) },
                                 stopped = function() flag)
  expect_identical(out$block, if (stop_it) "five leaves" else "three leaves", info = stop_it)
  expect_identical(searched, if (stop_it) 0L else 1L, info = stop_it)

  flag <- FALSE
  refits <- 0L
  path <- dulmet(Species ~ ., iris, maxdepth = 3, all = TRUE)
  cv <- Dulmet:::cross_validate(path, 3, as.list(iris[1:4]), iris$Species,
                                Dulmet:::prepare_response(iris$Species, NULL, NULL, "Species"),
                                function(rows) {
                                  refits <<- refits + 1L
                                  flag <<- stop_it
                                  dulmet_fit(iris[rows, 1:4], iris$Species[rows], maxdepth = 3,
                                             all = TRUE)
                                }, stopped = function() flag)
  expect_identical(is.null(attr(cv, "cv")), stop_it, info = stop_it)
  expect_identical(refits, if (stop_it) 1L else 3L, info = stop_it)
}

# In a real fit: the path's search is stopped, the folds are not fitted,
# and the fit warns of both.
warned <- character(0)
path <- withCallingHandlers(
  dulmet(y ~ ., long, maxdepth = 5, all = TRUE, xval = 3, time_limit = 1),
  warning = function(w) {
    warned <<- c(warned, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
expect_true(any(grepl("time limit of 1 s was reached", warned)))
expect_true(any(grepl("no cross-validated risks", warned)))
expect_null(attr(path, "cv"))
expect_true(all(!vapply(path, `[[`, NA, "optimal")))
