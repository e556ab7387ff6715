# Threads inside one search, and the root's splits shared out over a
# cluster of R processes. The library reads both from the algotype bits
# above the search type: threads in bits 8-15, a chunk count in bits
# 16-22 and the chunk index in bits 23-29.

# The cores this R session may use: the option, else the machine's cores
# under OMP_THREAD_LIMIT and under R CMD check's limit of two.
# The machine's cores, counted once per session: counting runs a command
# on some systems, which costs more than a small fit.
core_count <- new.env(parent = emptyenv())
machine_cores <- function() {
  if (is.null(core_count$n)) {
    cores <- parallel::detectCores()
    core_count$n <- if (is.na(cores) || cores < 1) 1L else as.integer(cores)
  }
  core_count$n
}

default_threads <- function() {
  opt <- getOption("Dulmet.threads")
  if (!is.null(opt)) return(check_threads(opt))
  cores <- machine_cores()
  limit <- suppressWarnings(as.integer(Sys.getenv("OMP_THREAD_LIMIT", "")))
  if (!is.na(limit) && limit >= 1L) cores <- min(cores, limit)
  check_cores <- tolower(Sys.getenv("_R_CHECK_LIMIT_CORES_", ""))
  if (nzchar(check_cores) && check_cores != "false") cores <- min(cores, 2L)
  as.integer(min(cores, threads_mask))
}

check_threads <- function(threads) check_whole(threads, "threads", 1L, threads_mask)

# A live cluster: every socket worker's connection still the one the
# cluster opened (a stopped cluster's are closed, and their numbers may
# since name other connections); nodes of other transports carry a class.
check_cluster <- function(cluster) {
  if (is.null(cluster)) return(NULL)
  if (!inherits(cluster, "cluster"))
    stop("'cluster' must be a cluster from parallel::makeCluster(), or NULL", call. = FALSE)
  if (length(cluster) == 0L) stop("'cluster' has no workers", call. = FALSE)
  live <- vapply(unclass(cluster), node_live, NA)
  if (!all(live))
    stop(sprintf("'cluster' is not a live cluster: worker %d is stopped (parallel::stopCluster()) or not a worker",
                 which(!live)[1L]), call. = FALSE)
  cluster
}

node_live <- function(node) {
  if (inherits(node, c("SOCKnode", "SOCK0node"))) return(connection_live(node$con))
  is.list(node) && !is.null(oldClass(node))
}

connection_live <- function(con) {
  if (!inherits(con, "connection")) return(FALSE)
  now <- tryCatch(getConnection(as.integer(con)), error = function(e) NULL)
  !is.null(now) && identical(attr(now, "conn_id"), attr(con, "conn_id")) &&
    isTRUE(tryCatch(isOpen(con), error = function(e) FALSE))
}

thread_bits <- function(threads) bitwShiftL(as.integer(threads), threads_shift)

chunk_bits <- function(chunks, chunk) {
  bitwOr(bitwShiftL(as.integer(chunks), chunks_shift), bitwShiftL(as.integer(chunk), chunk_shift))
}

with_chunk <- function(args, chunks, chunk) {
  args$algotype <- bitwOr(args$algotype, chunk_bits(chunks, chunk))
  args
}

# One chunk of the root's splits, solved on a cluster worker within the
# fit's time left; it stops once `stop_file` exists (or on an interrupt of
# the worker) and then answers with status 122 alone.
solve_chunk <- function(chunk, chunks, args, stop_file, time_left) {
  watch <- new_watch(if (is.finite(time_left)) max(time_left, 1e-3), FALSE, stop_file)
  part <- tryCatch(do.call(run_search, c(with_chunk(args, chunks, chunk), list(watch = watch))),
                   interrupt = function(e) list(status = stop_aborted))
  part$timed_out <- watch$timed_out
  part
}

# The chunks' answers in enumeration order, as the whole search gives
# them: per limit the lowest risk, whose tree comes from the first chunk
# that reaches it when it beats the limit below; else the tree of the
# limit below. A single tree: the first chunk of lowest risk, and with
# `leaves_of` (the fewest leaves asked), of fewest leaves among those.
combine_chunks <- function(parts, leaves_of = NULL) {
  out <- parts[[1L]]
  limits <- length(out$risks)
  if (dim(out$trees)[3L] == 1L) {
    fewer <- function(p) !is.null(leaves_of) && p$risks[limits] == out$risks[limits] &&
      leaves_of(p$trees[, , 1L]) < leaves_of(out$trees[, , 1L])
    for (p in parts[-1L]) if (p$risks[limits] < out$risks[limits] || fewer(p)) out <- p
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

# Runs one search over the cluster, or returns NULL when the library
# does not divide it (the caller then runs it here, and no worker is
# asked anything). Every worker loads this package from the library it
# was loaded from here and solves one chunk of the root's splits; this
# process solves one more meanwhile, rather than wait. Chunks of one root
# each solve again the subtrees the others share (a node two levels down
# is reached from both of its splits' roots), so fewer, larger chunks
# cost less in all: one chunk per process.
#
# Ctrl-C (or an error) while the workers search: the stop file is
# created, which every worker's search polls, and each outstanding chunk
# is waited for, so the cluster is left idle and its next call answers.
# A worker that does not see this machine's files (another host) runs
# its chunk to its end first; a second Ctrl-C stops that wait.
cluster_search <- function(cluster, args, watch) {
  chunks <- min(chunks_mask, length(cluster) + 1L)
  stop_file <- tempfile("dulmet-stop-")
  on.exit(unlink(stop_file))
  if (!divided(args, chunks, stop_file) || !worth_sharing(args)) return(NULL)
  tasks <- new_tasks(cluster, stop_file)
  drained(tasks, {
    load_on_workers(tasks)
    combine_chunks(share_out(tasks, args, chunks, watch),
                   if (bitwAnd(args$algotype, fewest_leaves_bit)) function(block)
                     sum(parse_block(block, ncol(args$x))$var == 0L))
  })
}

# The library refuses a chunk of a search it runs whole (status 117)
# before it searches; a chunk it divides starts, and stops at its first
# poll, as the stop file exists already.
divided <- function(args, chunks, stop_file) {
  file.create(stop_file)
  on.exit(unlink(stop_file))
  probe <- do.call(run_search, c(with_chunk(args, chunks, 0L),
                                 list(watch = new_watch(NULL, FALSE, stop_file))))
  !(probe$status %in% c(reject_undivided_chunks, reject_fewest_leaves))
}

# A search too small to pay for the workers' round trips runs here. The
# same search one split level shallower, risk only, costs a small part of
# it (a tenth to a hundredth on the binarised sets) and tells: when it ends
# within `Dulmet.cluster_seconds` (default 4 ms) the whole search stays
# here; one that does not is stopped at that time, so a large search loses
# only those milliseconds before it goes out. The option at 0 shares every
# search the library divides.
worth_sharing <- function(args) {
  least <- cluster_seconds()
  if (least == 0) return(TRUE)
  depth <- args$maxdepth - 1L
  args$maxdepth <- depth
  args$algotype <- bitwAnd(args$algotype,
                           bitwNot(search_type_mask + every_limit_bit + fewest_leaves_bit))
  args$ntrees <- 1L
  args$ntreevalues <- as.integer(5 * (2^depth - 1))
  probe <- new_watch(least, FALSE)
  started <- probe$clock()
  do.call(run_search, c(args, list(watch = probe)))
  # A search may end before its first poll hears the limit.
  probe$timed_out || probe$clock() - started >= least
}

cluster_seconds <- function() {
  least <- getOption("Dulmet.cluster_seconds", 0.004)
  if (!is.numeric(least) || length(least) != 1L || is.na(least) || least < 0 || !is.finite(least))
    stop("option 'Dulmet.cluster_seconds' must be a finite number of seconds, 0 or more",
         call. = FALSE)
  least
}

# parallel's own messages to and from one worker, which clusterApplyLB
# uses and parallel does not export.
parallel_internal <- function(name) get(name, envir = asNamespace("parallel"))

# The calls outstanding on a cluster's workers.
new_tasks <- function(cluster, stop_file) {
  tasks <- new.env(parent = emptyenv())
  tasks$cluster <- cluster
  tasks$stop_file <- stop_file
  tasks$busy <- integer()
  tasks
}

# A worker that has died since the cluster was made fails here.
unreachable <- function(node) function(e)
  stop(sprintf("worker %s of 'cluster' cannot be reached: %s", node, conditionMessage(e)),
       call. = FALSE)

task_send <- function(tasks, node, fun, args, tag) {
  tryCatch(parallel_internal("sendCall")(tasks$cluster[[node]], fun, args, tag = tag),
           error = unreachable(node))
  tasks$busy <- c(tasks$busy, node)
}

task_receive <- function(tasks) {
  got <- tryCatch(parallel_internal("recvOneResult")(tasks$cluster[tasks$busy]),
                  error = unreachable(paste(tasks$busy, collapse = " or ")))
  node <- tasks$busy[got$node]
  tasks$busy <- tasks$busy[-got$node]
  list(node = node, tag = got$tag, value = got$value)
}

task_value <- function(got) {
  if (inherits(got$value, "try-error"))
    stop(sprintf("worker %d of 'cluster' failed: %s", got$node, got$value), call. = FALSE)
  got$value
}

drained <- function(tasks, expr) {
  tryCatch(expr,
           interrupt = function(e) {
             stop_tasks(tasks)
             signal_interrupt()
           },
           error = function(e) {
             stop_tasks(tasks)
             stop(e)
           })
}

stop_tasks <- function(tasks) {
  file.create(tasks$stop_file)
  while (length(tasks$busy)) task_receive(tasks)
}

load_on_workers <- function(tasks) {
  lib <- dirname(find.package("Dulmet"))
  load <- function(lib) {
    .libPaths(unique(c(lib, .libPaths())))
    suppressPackageStartupMessages(library(Dulmet))
    NULL
  }
  # Sent without this call's frame, which holds the data.
  environment(load) <- globalenv()
  for (node in seq_along(tasks$cluster)) task_send(tasks, node, load, list(lib), tag = node)
  while (length(tasks$busy)) task_value(task_receive(tasks))
}

# Gives each worker one chunk and solves the last one here meanwhile;
# the fit's bar moves as chunks come back.
share_out <- function(tasks, args, chunks, watch) {
  parts <- vector("list", chunks)
  left <- watch$deadline - watch$clock()
  for (node in seq_len(chunks - 1L))
    task_send(tasks, node, solve_chunk, list(node - 1L, chunks, args, tasks$stop_file, left),
              tag = node - 1L)
  report <- bar_search(watch$bar)
  done <- 0L
  chunk_done <- function() {
    done <<- done + 1L
    if (!is.null(report)) report(done / chunks)
  }
  parts[[chunks]] <- solve_here(chunks - 1L, chunks, args, watch)
  chunk_done()
  while (length(tasks$busy)) {
    got <- task_receive(tasks)
    part <- task_value(got)
    if (is.null(part$risks))
      stop(sprintf("worker %d of 'cluster' was stopped before its chunk was done", got$node),
           call. = FALSE)
    parts[[got$tag + 1L]] <- part
    if (isTRUE(part$timed_out)) watch$timed_out <- TRUE
    chunk_done()
  }
  parts
}

# The chunk this process solves while the workers solve theirs, under the
# fit's time left; its progress stays off the fit's bar, which counts
# chunks. Ctrl-C here stops the workers as anywhere in the fit.
solve_here <- function(chunk, chunks, args, watch) {
  left <- watch$deadline - watch$clock()
  here <- new_watch(if (is.finite(left)) max(left, 1e-3), FALSE)
  part <- do.call(run_search, c(with_chunk(args, chunks, chunk), list(watch = here)))
  if (here$timed_out) watch$timed_out <- TRUE
  part
}
