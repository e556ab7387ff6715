# A 2-worker PSOCK cluster against one single-threaded R process, wall
# clock, cell by cell: the depth searches on the binarised sets, which the
# library divides (first tree only: the smallest-tree step's size searches
# run in the calling process either way), and a sums-of-squares search,
# which it does not divide (the cluster fit then runs here, no slower).
# Each cell checks that both fits have the same tree and risk; the ratios
# end with their geometric mean over the divided cells.
#   Rscript bench/threads/cluster_bench.R [lib] [filter] [--smallest]
# lib: where Dulmet is installed; filter: a regular expression on the cell
# names ("german-credit D5"); --smallest: the default fit, smallest tree
# included.
args <- commandArgs(trailingOnly = TRUE)
with_smallest <- "--smallest" %in% args
args <- setdiff(args, "--smallest")
if (length(args) && nzchar(args[1L])) .libPaths(c(args[1L], .libPaths()))
filter <- if (length(args) > 1L) args[2L] else ""
suppressPackageStartupMessages(library(Dulmet))

binary_dir <- Sys.getenv("DULMET_DATA_DIR", "../shared/data/binary")
continuous_dir <- Sys.getenv("DULMET_CONTINUOUS_DIR", "../shared/data/continuous")
# Set and split levels: the cells that take over a second alone.
cells <- list(c("german-credit", 4), c("vehicle", 4), c("pendigits", 4), c("ionosphere", 4),
              c("kr-vs-kp", 5), c("heart-cleveland", 5), c("yeast", 5), c("diabetes", 5),
              c("australian-credit", 5), c("german-credit", 5))

read_binary <- function(set) {
  file <- file.path(binary_dir, paste0(set, ".txt"))
  if (!file.exists(file)) return(NULL)
  raw <- as.matrix(read.table(file))
  list(x = raw[, -1L, drop = FALSE], y = factor(raw[, 1L]))
}

cl <- parallel::makeCluster(2L)
on.exit(parallel::stopCluster(cl))
# The workers load the package once, before any cell is timed.
invisible(dulmet_fit(iris[1:4], iris$Species, maxdepth = 4, smallest = FALSE, cluster = cl))

same_fit <- function(a, b) identical(a$frame, b$frame) && identical(a$risk, b$risk)
time_pair <- function(name, x, y, maxdepth) {
  one <- system.time(a <- dulmet_fit(x, y, maxdepth = maxdepth, threads = 1,
                                     smallest = with_smallest))[["elapsed"]]
  two <- system.time(b <- dulmet_fit(x, y, maxdepth = maxdepth, cluster = cl,
                                     smallest = with_smallest))[["elapsed"]]
  same <- same_fit(a, b)
  cat(sprintf("%-24s %11.2fs %11.2fs %7.2fx%s\n", name, one, two, one / two,
              if (same) "" else "  DIFFERENT TREE"))
  c(ratio = one / two, same = same)
}

cat(sprintf("%-24s %12s %12s %8s\n", "cell", "one process", "2 workers", "speed-up"))
ratios <- numeric()
all_same <- TRUE
for (cell in cells) {
  name <- sprintf("%s D%s", cell[1L], cell[2L])
  if (!grepl(filter, name)) next
  data <- read_binary(cell[1L])
  if (is.null(data)) {
    message("skipped ", name, ": ", cell[1L], ".txt is absent from ", binary_dir)
    next
  }
  got <- time_pair(name, data$x, data$y, as.integer(cell[2L]) + 1L)
  ratios <- c(ratios, got[["ratio"]])
  all_same <- all_same && got[["same"]] == 1
}
if (length(ratios))
  cat(sprintf("%-24s %33.2fx  (%d cells)\n", "geometric mean", exp(mean(log(ratios))),
              length(ratios)))

# Small fits the library divides but the cluster would not pay for: each
# fit repeated for half a second, milliseconds per fit alone and with the
# cluster (which runs them here after its probe).
time_each <- function(fit) {
  n <- 0L
  start <- proc.time()[["elapsed"]]
  repeat {
    fit()
    n <- n + 1L
    took <- proc.time()[["elapsed"]] - start
    if (took >= 0.5) return(1000 * took / n)
  }
}
german <- read_binary("german-credit")
small <- list("iris D3" = list(x = iris[1:4], y = iris$Species, maxdepth = 4L),
              "iris D4" = list(x = iris[1:4], y = iris$Species, maxdepth = 5L))
if (!is.null(german)) small[["german-credit D2"]] <- c(german, list(maxdepth = 3L))
if (!is.null(german)) small[["german-credit D3"]] <- c(german, list(maxdepth = 4L))
small <- small[vapply(names(small), function(n) grepl(filter, n), NA)]
if (length(small)) cat(sprintf("%-24s %10s %10s %8s\n", "small fit", "alone ms", "cluster ms", "ratio"))
for (name in names(small)) {
  s <- small[[name]]
  one <- time_each(function() dulmet_fit(s$x, s$y, maxdepth = s$maxdepth, threads = 1,
                                         smallest = with_smallest))
  two <- time_each(function() dulmet_fit(s$x, s$y, maxdepth = s$maxdepth, cluster = cl,
                                         smallest = with_smallest))
  cat(sprintf("%-24s %10.2f %10.2f %7.2fx\n", name, one, two, one / two))
}

# Sums of squares, not divided: raisin's second column from the others.
name <- "raisin-300 ss D4"
file <- file.path(continuous_dir, "raisin.txt")
if (grepl(filter, name) && file.exists(file)) {
  raw <- as.matrix(read.table(file))[1:300, ]
  got <- time_pair(name, raw[, -(1:2), drop = FALSE], raw[, 2L], 5L)
  all_same <- all_same && got[["same"]] == 1
} else if (grepl(filter, name)) {
  message("skipped ", name, ": ", file, " is absent")
}
if (!all_same) quit(status = 1L)
