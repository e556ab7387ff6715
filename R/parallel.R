# Threads inside one search, and the root's splits shared out over a
# cluster of R processes. The library reads both from the algotype bits
# above the search type: threads in bits 8-15, a chunk count in bits
# 16-22 and the chunk index in bits 23-29.

# The cores this R session may use: the option, else the machine's cores
# under OMP_THREAD_LIMIT and under R CMD check's limit of two.
default_threads <- function() {
  opt <- getOption("Dulmet.threads")
  if (!is.null(opt)) return(check_threads(opt))
  cores <- parallel::detectCores()
  if (is.na(cores) || cores < 1) cores <- 1L
  limit <- suppressWarnings(as.integer(Sys.getenv("OMP_THREAD_LIMIT", "")))
  if (!is.na(limit) && limit >= 1L) cores <- min(cores, limit)
  check_cores <- tolower(Sys.getenv("_R_CHECK_LIMIT_CORES_", ""))
  if (nzchar(check_cores) && check_cores != "false") cores <- min(cores, 2L)
  as.integer(min(cores, 255L))
}

check_threads <- function(threads) check_whole(threads, "threads", 1L, 255L)

check_cluster <- function(cluster) {
  if (!is.null(cluster) && !inherits(cluster, "cluster"))
    stop("'cluster' must be a cluster from parallel::makeCluster(), or NULL", call. = FALSE)
  cluster
}

thread_bits <- function(threads) bitwShiftL(as.integer(threads), 8L)

chunk_bits <- function(chunks, chunk) {
  bitwOr(bitwShiftL(as.integer(chunks), 16L), bitwShiftL(as.integer(chunk), 23L))
}

# One chunk of the root's splits, solved on a cluster worker.
solve_chunk <- function(chunk, chunks, args) {
  args$algotype <- bitwOr(args$algotype, chunk_bits(chunks, chunk))
  do.call(run_search, args)
}

# The chunks' answers in enumeration order, as the whole search gives
# them: per limit the lowest risk, whose tree comes from the first chunk
# that reaches it when it beats the limit below; else the tree of the
# limit below. A single tree: the first chunk of lowest risk.
combine_chunks <- function(parts) {
  out <- parts[[1L]]
  limits <- length(out$risks)
  if (dim(out$trees)[3L] == 1L) {
    for (p in parts[-1L]) if (p$risks[limits] < out$risks[limits]) out <- p
    return(out)
  }
  for (l in seq_len(limits)[-1L]) {
    best <- parts[[1L]]
    for (p in parts[-1L]) if (p$risks[l] < best$risks[l]) best <- p
    better <- best$risks[l] < out$risks[l - 1L]
    out$risks[l] <- best$risks[l]
    out$trees[, , l] <- if (better) best$trees[, , l] else out$trees[, , l - 1L]
  }
  out
}

# Runs one depth search over the cluster: every worker loads this package
# from the library it was loaded from here and solves chunks of the root's
# splits, two per worker, taken as workers come free.
cluster_search <- function(cluster, args) {
  lib <- dirname(find.package("Dulmet"))
  load <- function(lib) {
    .libPaths(unique(c(lib, .libPaths())))
    suppressPackageStartupMessages(library(Dulmet))
    NULL
  }
  # Sent without this call's frame, which holds the data.
  environment(load) <- globalenv()
  parallel::clusterCall(cluster, load, lib)
  chunks <- min(127L, 2L * length(cluster))
  parts <- parallel::clusterApplyLB(cluster, seq_len(chunks) - 1L, solve_chunk,
                                    chunks = chunks, args = args)
  combine_chunks(parts)
}
