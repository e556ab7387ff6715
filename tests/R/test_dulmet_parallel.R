# Threads and a cluster of two R processes return the serial fit.
library(Dulmet)

same_fit <- function(a, b) {
  identical(a$risk, b$risk) && identical(a$frame, b$frame) && identical(a$where, b$where)
}
same_path <- function(a, b) all(mapply(same_fit, a, b))

set.seed(5)
n <- 150L
grid <- data.frame(a = sample(12, n, TRUE), b = sample(5, n, TRUE), c = runif(n),
                   d = sample(3, n, TRUE), e = sample(0:1, n, TRUE))
grid$y <- factor(1L + ((grid$a > 6) + (grid$b * grid$d > 5) + (grid$c > 0.7)) %% 3L)
grid$y[sample(n, 20)] <- "1"
loss <- matrix(c(0, 1, 4, 2, 0, 1, 1, 3, 0), 3)

cases <- list(
  list(f = Species ~ ., data = iris, maxdepth = 4),
  list(f = y ~ ., data = grid, maxdepth = 4),
  list(f = y ~ ., data = grid, maxdepth = 4, loss = loss),
  list(f = y ~ a + b + e, data = grid, maxdepth = 5, minnodesize = 3))
run <- function(case, ...) {
  do.call(dulmet, c(list(case$f, case$data), case[setdiff(names(case), c("f", "data"))],
                    list(...)))
}

for (case in cases) {
  one <- run(case, threads = 1)
  expect_true(same_fit(one, run(case, threads = 2)))
  expect_true(same_path(run(case, all = TRUE, threads = 1), run(case, all = TRUE, threads = 2)))
}

# The cluster: a chunk on each worker and one here, combined here. These
# searches are small enough to run here by default; the option sends every
# search the library divides to the cluster.
shared_always <- options(Dulmet.cluster_seconds = 0)
set.seed(9)
bits <- data.frame(matrix(sample(0:1, 200L * 9L, TRUE), 200L))
bits$y <- factor((bits$X1 + bits$X2 * bits$X3 + (runif(200L) < 0.2)) %% 2L)
# The best root split in the last chunk; a copy of it in the first, which
# must win the tie.
late <- transform(bits, y = factor((X7 + X8 + X9 + (runif(200L) < 0.1)) %% 2L))
twin <- transform(late, X1 = X9)
cluster_cases <- c(cases, list(
  list(f = y ~ ., data = late, maxdepth = 4),
  list(f = y ~ ., data = twin, maxdepth = 4),
  list(f = y ~ ., data = grid, maxdepth = 4, prior = c(0.5, 0.3, 0.2)),
  list(f = y ~ ., data = grid, maxdepth = 4, minh = 0.05),
  list(f = y ~ ., data = bits, maxdepth = 5),
  list(f = y ~ ., data = bits, maxdepth = 5, loss = matrix(c(0, 3, 1, 0), 2))))
cl <- parallel::makeCluster(2L)
for (k in seq_along(cluster_cases)) {
  case <- cluster_cases[[k]]
  expect_true(same_fit(run(case, threads = 1), run(case, cluster = cl)), info = k)
  expect_true(same_path(run(case, all = TRUE, threads = 1), run(case, all = TRUE, cluster = cl)),
              info = k)
}
# Many root splits reach risk 0 here, with different numbers of leaves:
# the chunks and threads agree on the first of the fewest.
deep <- list(f = Species ~ ., data = iris, maxdepth = 6)
expect_true(same_fit(run(deep, threads = 1), run(deep, threads = 3)))
expect_true(same_fit(run(deep, threads = 1), run(deep, cluster = cl)))
# Size searches and shallow trees run here, the same as without a cluster.
expect_true(same_fit(dulmet(y ~ ., grid, maxsize = 4, threads = 1),
                     dulmet(y ~ ., grid, maxsize = 4, cluster = cl)))
expect_true(same_fit(dulmet(y ~ ., grid, maxdepth = 2), dulmet(y ~ ., grid, maxdepth = 2, cluster = cl)))
parallel::stopCluster(cl)

# The default thread count honours the option and the check's limit.
old <- options(Dulmet.threads = 2)
expect_equal(Dulmet:::default_threads(), 2L)
options(Dulmet.threads = NULL)
check_limit <- Sys.getenv("_R_CHECK_LIMIT_CORES_", unset = NA)
Sys.setenv("_R_CHECK_LIMIT_CORES_" = "TRUE")
expect_true(Dulmet:::default_threads() <= 2L)
if (is.na(check_limit)) Sys.unsetenv("_R_CHECK_LIMIT_CORES_") else
  Sys.setenv("_R_CHECK_LIMIT_CORES_" = check_limit)
options(old)

expect_error(dulmet(Species ~ ., iris, threads = 0), "threads")
expect_error(dulmet(Species ~ ., iris, threads = 2.5), "threads")
expect_error(dulmet(Species ~ ., iris, cluster = "localhost"), "cluster")

# Only a live cluster is taken; the error names the argument.
stopped <- parallel::makeCluster(1L)
parallel::stopCluster(stopped)
reused <- parallel::makeCluster(1L)
parallel::stopCluster(reused)
taken <- file(tempfile(), "w")  # may take the stopped worker's connection number
refused <- list(
  "a host name" = list("localhost", "'cluster' must be a cluster"),
  "a list" = list(list(1, 2), "'cluster' must be a cluster"),
  "a stopped cluster" = list(stopped, "'cluster' is not a live cluster: worker 1 is stopped"),
  "a stopped cluster, its connection reused" = list(reused, "'cluster' is not a live cluster"),
  "nodes that are not workers" = list(structure(list(1, list()), class = "cluster"),
                                      "'cluster' is not a live cluster: worker 1"),
  "no workers" = list(structure(list(), class = c("SOCKcluster", "cluster")),
                      "'cluster' has no workers"))
for (name in names(refused))
  expect_error(dulmet(Species ~ ., iris, maxdepth = 4, cluster = refused[[name]][[1L]]),
               refused[[name]][[2L]], info = name)
close(taken)

# The library says which searches it divides: the others run here, and a
# fresh cluster's workers are not even asked to load the package.
cl <- parallel::makeCluster(2L)
loaded <- function() unlist(parallel::clusterEvalQ(cl, "Dulmet" %in% loadedNamespaces()))
local_cases <- list(
  "sums of squares" = list(f = mpg ~ ., data = mtcars, maxdepth = 4),
  "a categorical predictor" = list(f = y ~ ., data = transform(grid, b = factor(b)), maxdepth = 4),
  # Its smallest tree comes from a depth search, which the cluster shares.
  "a leaf limit" = list(f = y ~ ., data = grid, maxsize = 5, smallest = FALSE),
  "two split levels" = list(f = Species ~ ., data = iris, maxdepth = 3))
for (name in names(local_cases)) {
  case <- local_cases[[name]]
  expect_true(same_fit(run(case, threads = 1), run(case, cluster = cl)), info = name)
  expect_identical(loaded(), c(FALSE, FALSE), info = name)
}
expect_true(same_fit(run(cases[[2L]], threads = 1), run(cases[[2L]], cluster = cl)))
expect_identical(loaded(), c(TRUE, TRUE))

# The library's answer to the first chunk decides, not a rule of R's: a
# search it runs whole is refused (117) and then runs here once; one it
# divides stops at its first poll (122) and this process solves its own
# chunk. The statuses of this process's library calls tell them apart.
statuses <- function(...) {
  seen <- new.env()
  seen$status <- integer()
  suppressMessages(trace("run_search", where = asNamespace("Dulmet"), print = FALSE,
    exit = bquote(assign("status", c(get("status", .(seen)), returnValue()$status), .(seen)))))
  on.exit(suppressMessages(untrace("run_search", where = asNamespace("Dulmet"))))
  dulmet(..., smallest = FALSE, cluster = cl)
  seen$status
}
expect_identical(statuses(mpg ~ ., mtcars, maxdepth = 4), c(117L, 45L))
expect_identical(statuses(y ~ ., transform(grid, b = factor(b)), maxdepth = 4), c(117L, 45L))
expect_identical(statuses(y ~ ., grid, maxdepth = 4), c(122L, 45L))

# A worker's chunk stops once the stop file exists (this chunk alone would
# search for minutes); a chunk of a search the library runs whole is
# refused at once; without a stop the chunk answers.
set.seed(1)
n <- 3000L
long <- data.frame(matrix(sample(60L, n * 6L, TRUE), n))
long$y <- factor((long$X1 + long$X2 * long$X3 + sample(20L, n, TRUE)) %% 3L)
chunk_args <- function(y, x, measure, maxdepth) {
  list(y = matrix(as.double(y)), x = as.matrix(x) + 0, predtype = rep(0L, ncol(x)),
       measure = measure, maxsize = 0L, maxdepth = maxdepth, minnodesize = 1L, minh = 0,
       algotype = 1L + 64L, boundh = .Machine$double.xmax, prior = numeric(), loss = numeric(),
       ntrees = 1L, ntreevalues = 5L * (2L^maxdepth - 1L))
}
stop_file <- tempfile()
file.create(stop_file)
deep <- chunk_args(as.integer(long$y), long[1:6], 1L, 5L)
expect_identical(Dulmet:::solve_chunk(1L, 4L, deep, stop_file, Inf)$status, 122L)
squares <- chunk_args(mtcars$mpg, mtcars[-1], 0L, 4L)
expect_identical(Dulmet:::solve_chunk(1L, 4L, squares, stop_file, Inf)$status, 117L)
unlink(stop_file)
small <- chunk_args(as.integer(iris$Species), iris[1:4], 1L, 4L)
expect_identical(Dulmet:::solve_chunk(1L, 4L, small, stop_file, Inf)$status, 45L)

# Ctrl-C during a cluster fit (here the same signal from a timer, once the
# workers have their chunks) stops it; the workers are left idle, and the
# next calls on the cluster answer.
system(sprintf("(sleep 2; kill -INT %d)", Sys.getpid()), wait = FALSE)
outcome <- tryCatch(dulmet(y ~ ., long, maxdepth = 5, cluster = cl), interrupt = function(e) "stopped")
expect_identical(outcome, "stopped")
pids <- parallel::clusterEvalQ(cl, Sys.getpid())
expect_true(all(vapply(pids, is.integer, NA)))
expect_true(same_fit(run(cases[[1L]], threads = 1), run(cases[[1L]], cluster = cl)))
parallel::stopCluster(cl)

# A worker that died after the cluster was made: the fit that needs it
# fails naming `cluster`, and a fit that runs here still answers.
broken <- parallel::makeCluster(2L)
worker_pids <- unlist(parallel::clusterEvalQ(broken, Sys.getpid()))
tools::pskill(worker_pids[2L])
expect_error(dulmet(Species ~ ., iris, maxdepth = 4, cluster = broken),
             "worker .* of 'cluster' cannot be reached")
expect_true(same_fit(dulmet(mpg ~ ., mtcars, maxdepth = 4, threads = 1),
                     dulmet(mpg ~ ., mtcars, maxdepth = 4, cluster = broken)))
try(parallel::stopCluster(broken), silent = TRUE)
options(shared_always)

# By default a search goes to the cluster once the same search one level
# shallower outlasts the option's seconds: never at a day, always at 0, and
# at a day when the clock (moved by a day and more around each library
# call) says the limit struck in the shallower search or it ended past it;
# the fit is the same either way.
clock <- new.env()
clock$now <- 0
traced_clock <- function(entry, exit) {
  suppressMessages(trace("run_search", where = asNamespace("Dulmet"), print = FALSE,
    tracer = bquote(assign("now", get("now", .(clock)) + .(entry), .(clock))),
    exit = bquote(assign("now", get("now", .(clock)) + .(exit), .(clock)))))
  function() clock$now
}
shares <- list(
  "a search too small" = list(seconds = 86400, moves = NULL, all = FALSE, loaded = c(FALSE, FALSE)),
  "a path too small" = list(seconds = 86400, moves = NULL, all = TRUE, loaded = c(FALSE, FALSE)),
  "every divided search" = list(seconds = 0, moves = NULL, all = FALSE, loaded = c(TRUE, TRUE)),
  "stopped by the limit" = list(seconds = 86400, moves = c(1e6, -1e6), all = FALSE,
                                loaded = c(TRUE, TRUE)),
  "a path, stopped by the limit" = list(seconds = 86400, moves = c(1e6, -1e6), all = TRUE,
                                        loaded = c(TRUE, TRUE)),
  "ended past the limit before a poll" = list(seconds = 86400, moves = c(0, 1e6), all = FALSE,
                                              loaded = c(TRUE, TRUE)))
for (name in names(shares)) {
  share <- shares[[name]]
  fresh <- parallel::makeCluster(2L)
  alone <- run(cases[[2L]], all = share$all, threads = 1)
  now <- if (!is.null(share$moves)) traced_clock(share$moves[1L], share$moves[2L])
  old <- options(Dulmet.cluster_seconds = share$seconds, dulmet.clock = now)
  on_cluster <- run(cases[[2L]], all = share$all, cluster = fresh)
  options(old)
  if (!is.null(now)) suppressMessages(untrace("run_search", where = asNamespace("Dulmet")))
  same <- if (share$all) same_path(alone, on_cluster) else same_fit(alone, on_cluster)
  expect_true(same, info = name)
  expect_identical(unlist(parallel::clusterEvalQ(fresh, "Dulmet" %in% loadedNamespaces())),
                   share$loaded, info = name)
  parallel::stopCluster(fresh)
}
cl <- parallel::makeCluster(1L)
for (bad in list(-1, NA_real_, Inf, "1", c(1, 2))) {
  old <- options(Dulmet.cluster_seconds = bad)
  expect_error(run(cases[[2L]], cluster = cl), "option 'Dulmet.cluster_seconds'", info = deparse(bad))
  options(old)
}
parallel::stopCluster(cl)
