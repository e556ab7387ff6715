# What the smallest optimal tree costs: each case fits once with
# smallest = FALSE and once with smallest = TRUE (one thread), prints both
# times and their ratio, and checks that both fits reach the same optimal
# risk and that the smallest tree has no more leaves. Ends with the
# geometric mean and the largest ratio.
#
#   Rscript bench/smallest_bench.R [library] [filter] [--quick]
#
# `library` holds the installed package (default build-r/lib); `filter`
# keeps the cases whose name matches it (a regular expression); --quick
# leaves out the continuous sets at maxdepth 4.
args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args
args <- setdiff(args, "--quick")
lib <- if (length(args) >= 1L) args[[1L]] else "build-r/lib"
filter <- if (length(args) >= 2L) args[[2L]] else ""
library(Dulmet, lib.loc = lib)

data_dir <- file.path("..", "shared", "data")

# A data file: first column the class label from 0, the rest predictors.
read_set <- function(kind, name) {
  path <- file.path(data_dir, kind, paste0(name, ".txt"))
  if (!file.exists(path)) return(NULL)
  m <- as.matrix(utils::read.table(path))
  list(x = m[, -1L, drop = FALSE], y = factor(m[, 1L]))
}

cases <- list()
add <- function(name, fit) cases[[name]] <<- fit
for (d in 4:8) local({
  depth <- d
  add(sprintf("iris maxdepth %d", depth), function(smallest)
    dulmet(Species ~ ., data = iris, maxdepth = depth, smallest = smallest, threads = 1L))
})
# Expected risk under a loss matrix: its smallest tree comes from the size
# searches, not from the depth search that counts leaves.
for (d in 4:6) local({
  depth <- d
  loss <- matrix(c(0, 1, 1, 5, 0, 1, 1, 1, 0), 3)
  add(sprintf("iris loss maxdepth %d", depth), function(smallest)
    dulmet(Species ~ ., data = iris, maxdepth = depth, loss = loss, smallest = smallest,
           threads = 1L))
})
for (d in c(3:6, 24)) local({
  depth <- d
  add(sprintf("mtcars maxdepth %d", depth), function(smallest)
    dulmet(mpg ~ ., data = mtcars, maxdepth = depth, smallest = smallest, threads = 1L))
})
continuous <- c("avila", "bank", "bidding", "magic", "raisin", "rice", "segment", "wilt")
for (name in continuous) for (d in if (quick) 3L else 3:4) local({
  set <- name
  depth <- d
  add(sprintf("%s maxdepth %d", set, depth), function(smallest) {
    s <- read_set("continuous", set)
    if (is.null(s)) return(NULL)
    dulmet_fit(s$x, s$y, maxdepth = depth, smallest = smallest, threads = 1L, progress = FALSE)
  })
})
for (name in c("anneal", "australian-credit", "breast-wisconsin", "diabetes", "heart-cleveland"))
  local({
    set <- name
    add(sprintf("%s D 4", set), function(smallest) {
      s <- read_set("binary", set)
      if (is.null(s)) return(NULL)
      dulmet_fit(s$x, s$y, maxdepth = 5L, smallest = smallest, threads = 1L, progress = FALSE)
    })
  })
if (nzchar(filter)) cases <- cases[grepl(filter, names(cases))]

leaves <- function(fit) sum(fit$frame$var == 0L)
timed <- function(f, smallest) {
  gc()
  t <- system.time(fit <- f(smallest))[["elapsed"]]
  list(fit = fit, time = t)
}

cat(sprintf("%-28s %10s %10s %7s %7s %s\n", "case", "FALSE s", "TRUE s", "ratio", "leaves", "check"))
ratios <- c()
failed <- 0L
for (name in names(cases)) {
  plain <- timed(cases[[name]], FALSE)
  if (is.null(plain$fit)) {
    cat(sprintf("%-28s skipped: data absent\n", name))
    next
  }
  small <- timed(cases[[name]], TRUE)
  tol <- 1e-12 * abs(plain$fit$frame$risk[1L]) + 1e-300
  ok <- abs(small$fit$risk - plain$fit$risk) <= tol && leaves(small$fit) <= leaves(plain$fit) &&
    isTRUE(small$fit$optimal) && isTRUE(plain$fit$optimal)
  if (!ok) failed <- failed + 1L
  # Times below the clock's grain count as one grain.
  ratio <- max(small$time, 0.001) / max(plain$time, 0.001)
  ratios <- c(ratios, ratio)
  cat(sprintf("%-28s %10.3f %10.3f %7.2f %3d/%-3d %s\n", name, plain$time, small$time, ratio,
              leaves(small$fit), leaves(plain$fit), if (ok) "ok" else "RISK OR LEAVES DIFFER"))
  flush(stdout())
}
if (length(ratios))
  cat(sprintf("geometric mean of the ratios %.3f over %d cases; largest %.3f\n",
              exp(mean(log(ratios))), length(ratios), max(ratios)))
if (failed > 0L) {
  cat(sprintf("%d case(s) failed the check\n", failed))
  quit(status = 1L)
}
