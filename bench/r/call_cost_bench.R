# The fixed cost of a call: small fits through dulmet_fit(..., threads = 1)
# in milliseconds, with and without the smallest-tree step, beside the one
# library call of the same request; then where one small fit's time goes in
# R (Rprof, total time per function, the top of the list).
#
#   Rscript bench/r/call_cost_bench.R LIB
#
# LIB holds the installed package (build-r/lib). Data: $DULMET_DATA_DIR,
# else ../shared/data/binary; $DULMET_CONTINUOUS_DIR, else
# ../shared/data/continuous. Missing files skip their cells.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1L) stop("usage: call_cost_bench.R LIB")
suppressPackageStartupMessages(library(Dulmet, lib.loc = args[1L]))

dir_or <- function(env, fallback) {
  d <- Sys.getenv(env)
  if (nzchar(d) && dir.exists(d)) d else fallback
}
binary <- dir_or("DULMET_DATA_DIR", "../shared/data/binary")
continuous <- dir_or("DULMET_CONTINUOUS_DIR", "../shared/data/continuous")
read_set <- function(dir, name) {
  file <- file.path(dir, paste0(name, ".txt"))
  if (!file.exists(file)) return(NULL)
  d <- as.matrix(read.table(file))
  list(x = d[, -1L, drop = FALSE], y = factor(d[, 1L]))
}
sets <- list(iris = list(x = as.matrix(iris[, 1:4]), y = iris$Species),
             anneal = read_set(binary, "anneal"), ionosphere = read_set(binary, "ionosphere"),
             bank = read_set(continuous, "bank"))

# Median seconds per call over batches of about 0.2 s each.
per_call <- function(f) {
  f()
  one <- system.time(f())[["elapsed"]]
  k <- max(1L, as.integer(0.2 / max(one, 1e-4)))
  median(replicate(5L, system.time(for (i in seq_len(k)) f())[["elapsed"]] / k))
}

# The library call alone, as the fit makes it (counter-free, one thread).
library_call <- function(s, maxdepth) {
  codes <- vapply(seq_len(ncol(s$x)), function(k) {
    v <- s$x[, k]
    as.double(match(v, sort(unique(v))))
  }, double(nrow(s$x)))
  slots <- 2^maxdepth - 1
  y <- as.double(as.integer(s$y))
  function() .Fortran(asNamespace("Dulmet")$mainfunction, y, codes, 1L, 0L, as.integer(maxdepth), 1L,
                      0, 1L + 64L + 256L, .Machine$double.xmax, 0L, 0, 0, nrow(codes), 1L, 0L,
                      ncol(codes), double(5 * slots), double(1), 0, double(5 * slots),
                      as.integer(5 * slots), 1L, status = 0L, as.integer(slots),
                      integer(ncol(codes)))
}

cat("Milliseconds per call, one thread (median of batches).\n\n")
cat(sprintf("%-16s %8s %8s %10s %12s %9s\n", "fit", "objects", "columns", "library",
            "smallest=F", "default"))
for (name in names(sets)) {
  s <- sets[[name]]
  if (is.null(s)) {
    cat(sprintf("%-16s no data\n", name))
    next
  }
  for (maxdepth in 2:3) {
    lib_s <- per_call(library_call(s, maxdepth))
    plain <- per_call(function() dulmet_fit(s$x, s$y, maxdepth = maxdepth, threads = 1,
                                            smallest = FALSE))
    full <- per_call(function() dulmet_fit(s$x, s$y, maxdepth = maxdepth, threads = 1))
    cat(sprintf("%-16s %8d %8d %10.3f %12.3f %9.3f\n", sprintf("%s md%d", name, maxdepth),
                nrow(s$x), ncol(s$x), 1000 * lib_s, 1000 * plain, 1000 * full))
  }
}

# A fit without `threads` first chooses the thread count.
cat(sprintf("\nChoosing the default thread count (a fit without 'threads'): %.3f ms per fit\n",
            1000 * per_call(function() asNamespace("Dulmet")$default_threads())))

s <- if (is.null(sets$anneal)) sets$iris else sets$anneal
profile <- tempfile()
Rprof(profile, interval = 0.001)
for (i in 1:200) dulmet_fit(s$x, s$y, maxdepth = 2, threads = 1)
Rprof(NULL)
top <- summaryRprof(profile)$by.total
cat(sprintf("\nWhere the time of dulmet_fit(%s, maxdepth = 2) goes (Rprof, share of the total):\n",
            if (is.null(sets$anneal)) "iris" else "anneal"))
print(head(top[, "total.pct", drop = FALSE], 30))
