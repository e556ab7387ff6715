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

# The cluster: every chunk on a worker, combined here.
cl <- parallel::makeCluster(2L)
for (case in cases) {
  expect_true(same_fit(run(case, threads = 1), run(case, cluster = cl)))
  expect_true(same_path(run(case, all = TRUE, threads = 1), run(case, all = TRUE, cluster = cl)))
}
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
