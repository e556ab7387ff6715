# A 2-worker PSOCK cluster against one process, wall clock, on the
# binarised sets, and on sums of squares, which the library does not
# divide (the cluster fit must then run here, no slower); the cluster's
# tree must be the one-process tree.
#   Rscript bench/threads/cluster_bench.R [lib]   (lib: where Dulmet is installed)
# DULMET_CLUSTER_CASES=squares runs the sums-of-squares cases alone.
args <- commandArgs(trailingOnly = TRUE)
if (length(args)) .libPaths(c(args[1L], .libPaths()))
suppressPackageStartupMessages(library(Dulmet))

dir <- Sys.getenv("DULMET_DATA_DIR", "../shared/data/binary")
cases <- list(c("german-credit", 4), c("vehicle", 4), c("pendigits", 4), c("anneal", 5))
if (identical(Sys.getenv("DULMET_CLUSTER_CASES"), "squares")) cases <- list()
cl <- parallel::makeCluster(2L)
on.exit(parallel::stopCluster(cl))
cat(sprintf("%-16s %2s %12s %12s %8s\n", "set", "D", "one process", "2 workers", "speed-up"))
for (case in cases) {
  file <- file.path(dir, paste0(case[1L], ".txt"))
  if (!file.exists(file)) {
    message("skipped ", case[1L], ": ", file, " is absent")
    next
  }
  raw <- as.matrix(read.table(file))
  x <- raw[, -1L, drop = FALSE]
  y <- factor(raw[, 1L])
  depth <- as.integer(case[2L]) + 1L
  one <- system.time(a <- dulmet_fit(x, y, maxdepth = depth, threads = 1))[["elapsed"]]
  two <- system.time(b <- dulmet_fit(x, y, maxdepth = depth, cluster = cl))[["elapsed"]]
  same <- identical(a$frame, b$frame) && identical(a$risk, b$risk)
  cat(sprintf("%-16s %2s %11.2fs %11.2fs %7.2fx%s\n", case[1L], case[2L], one, two, one / two,
              if (same) "" else "  DIFFERENT TREE"))
}

# Sums of squares: raisin's second column from the others, its first rows.
file <- file.path(Sys.getenv("DULMET_CONTINUOUS_DIR", "../shared/data/continuous"), "raisin.txt")
if (file.exists(file)) {
  raw <- as.matrix(read.table(file))
  for (case in list(c(100L, 4L), c(900L, 3L))) {
    rows <- seq_len(case[1L])
    x <- raw[rows, -(1:2), drop = FALSE]
    y <- raw[rows, 2L]
    one <- system.time(a <- dulmet_fit(x, y, maxdepth = case[2L], threads = 1))[["elapsed"]]
    two <- system.time(b <- dulmet_fit(x, y, maxdepth = case[2L], cluster = cl))[["elapsed"]]
    same <- identical(a$frame, b$frame) && identical(a$risk, b$risk)
    cat(sprintf("%-16s %2d %11.2fs %11.2fs %7.2fx%s\n", sprintf("raisin-%d ss", case[1L]),
                case[2L] - 1L, one, two, one / two, if (same) "" else "  DIFFERENT TREE"))
  }
} else {
  message("skipped raisin: ", file, " is absent")
}
