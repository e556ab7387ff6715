# Memory of the tree record from R: for deep depth-limited fits on 1000 rows
# whose best tree is found at once, the R heap held after the search and at
# its peak, and the process's peak resident memory, each against one copy
# of the record (5 x (2^depth - 1) doubles per tree). Each fit runs in its
# own R process, so that one peak does not hide the next.
#   Rscript bench/record/record_memory.R [lib]   (lib: where Dulmet is installed)
args <- commandArgs(trailingOnly = TRUE)
lib <- if (length(args)) normalizePath(args[1L]) else ""
one_fit <- function(lib, depth, all) {
  if (nzchar(lib)) .libPaths(c(lib, .libPaths()))
  suppressPackageStartupMessages(library(Dulmet))
  peak_rss <- function() {
    line <- grep("^VmHWM:", readLines("/proc/self/status"), value = TRUE)
    if (!length(line)) return(NA_real_)
    1024 * as.double(sub("[^0-9]*([0-9]+).*", "\\1", line))
  }
  set.seed(1)
  d <- data.frame(matrix(runif(5000), 1000))
  d$y <- factor(d$X1 > 0.5)
  ns <- asNamespace("Dulmet")
  held <- new.env()
  trace("run_search", exit = bquote(assign("after", gc()[2L, 2L], envir = .(held))), where = ns,
        print = FALSE)
  invisible(gc(reset = TRUE))
  start_heap <- gc()[2L, 2L]
  start_rss <- peak_rss()
  fit <- dulmet(y ~ ., d, maxdepth = depth, all = all, smallest = FALSE, threads = 1)
  c(after = (held$after - start_heap) * 2^20, heap = (gc()[2L, 6L] - start_heap) * 2^20,
    rss = peak_rss() - start_rss)
}
cat(sprintf("%5s %5s %10s %14s %14s %14s\n", "depth", "all", "record", "heap after", "heap peak",
            "peak RSS"))
for (case in list(c(18, 0), c(20, 0), c(14, 1), c(16, 1))) {
  depth <- case[1L]
  all <- case[2L] == 1
  record <- 8 * 5 * (2^depth - 1) * (if (all) depth else 1)
  got <- tryCatch({
    script <- tempfile(fileext = ".rds")
    saveRDS(list(f = one_fit, lib = lib, depth = depth, all = all), script)
    out <- tempfile(fileext = ".rds")
    code <- sprintf("a <- readRDS('%s'); saveRDS(a$f(a$lib, a$depth, a$all), '%s')", script, out)
    system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = FALSE, stderr = FALSE)
    readRDS(out)
  }, error = function(e) c(after = NA, heap = NA, rss = NA))
  cat(sprintf("%5d %5s %8.0f MiB %8.0f MiB %4.1fx %8.0f MiB %4.1fx %8.0f MiB %4.1fx\n", depth, all,
              record / 2^20, got[["after"]] / 2^20, got[["after"]] / record, got[["heap"]] / 2^20,
              got[["heap"]] / record, got[["rss"]] / 2^20, got[["rss"]] / record))
}
