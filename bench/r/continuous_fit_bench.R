# What a user gets on the continuous sets: dulmet_fit(x, y, maxdepth,
# threads = 1) with every other argument at its default (the smallest
# optimal tree included), timed in processor seconds beside ConTree run on
# the same file in the same run, with a geometric mean per depth; and the
# same fit with smallest = FALSE, to tell the search from the step that
# looks for fewer leaves.
#
#   Rscript bench/r/continuous_fit_bench.R LIB [CAP] [FILTER]
#
# LIB holds the installed package (build-r/lib); CAP the processor seconds
# each side may use per cell (10); FILTER a regular expression the cell
# name must match. Data: $DULMET_CONTINUOUS_DIR, else
# ../shared/data/continuous; peers: $DULMET_PEERS_DIR, else ../shared/peers.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1L) stop("usage: continuous_fit_bench.R LIB [CAP] [FILTER]")
lib <- args[1L]
suppressPackageStartupMessages(library(Dulmet, lib.loc = lib))
cap <- if (length(args) >= 2L) as.numeric(args[2L]) else 10
filter <- if (length(args) >= 3L && args[3L] != "--cell") args[3L] else "."
min_time <- 0.3

dir_or <- function(env, fallback) {
  d <- Sys.getenv(env)
  if (nzchar(d) && dir.exists(d)) d else fallback
}
data_dir <- dir_or("DULMET_CONTINUOUS_DIR", "../shared/data/continuous")
peers <- dir_or("DULMET_PEERS_DIR", "../shared/peers")
contree <- file.path(peers, "contree")
if (!file.exists(contree)) contree <- NULL
sets <- c("avila", "bank", "bidding", "magic", "raisin", "rice", "segment", "wilt")

cpu <- function() sum(proc.time()[c("user.self", "sys.self")])

# Median processor seconds of `run()`, repeated while short.
timed <- function(run) {
  times <- numeric(0)
  repeat {
    t0 <- cpu()
    ok <- run()
    times <- c(times, cpu() - t0)
    if (times[1L] >= 1 || (sum(times) >= min_time && length(times) >= 3L) ||
        sum(times) + times[1L] > 0.5 * cap || length(times) >= 100L) break
  }
  list(seconds = median(times), value = ok)
}

# Each cell's fits run in an Rscript of their own under a CPU limit (the
# cap and the time to load): the library polls R for interrupts where R's
# own time limit would end a non-interactive session.
fit_cell <- function(file, levels) {
  d <- as.matrix(read.table(file))
  x <- d[, -1L, drop = FALSE]
  y <- factor(d[, 1L])
  fit <- NULL
  plain <- timed(function() dulmet_fit(x, y, maxdepth = levels + 1L, threads = 1, smallest = FALSE))
  cat(sprintf("PLAIN %.17g\n", plain$seconds))
  t <- timed(function() fit <<- dulmet_fit(x, y, maxdepth = levels + 1L, threads = 1))
  cat(sprintf("RESULT %.17g %.17g %d\n", t$seconds, fit$risk, sum(fit$frame$var == 0L)))
}

fit_in_child <- function(file, levels) {
  self <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1L])
  rscript <- file.path(R.home("bin"), "Rscript")
  command <- sprintf("ulimit -t %d; exec %s --vanilla %s %s %g --cell %s %d", ceiling(cap) + 3L,
                     shQuote(rscript), shQuote(self), shQuote(lib), cap, shQuote(file), levels)
  out <- suppressWarnings(system2("bash", c("-c", shQuote(command)), stdout = TRUE, stderr = FALSE))
  field <- function(tag) {
    line <- grep(paste0("^", tag, " "), out, value = TRUE)
    if (length(line)) as.numeric(strsplit(line[1L], " ")[[1L]][-1L])
  }
  v <- field("RESULT")
  list(seconds = v[1L], risk = v[2L], leaves = v[3L], plain = field("PLAIN"))
}

# ConTree's own time and optimum; it counts depth in split levels.
contree_once <- function(file, levels, rows) {
  out <- system2(contree, c("-file", file, "-max-depth", levels, "-time", ceiling(cap)),
                 stdout = TRUE, stderr = FALSE)
  num <- function(label) {
    rest <- sub(label, "", grep(label, out, fixed = TRUE, value = TRUE)[1L], fixed = TRUE)
    as.numeric(regmatches(rest, regexpr("[0-9.eE+-]+", rest)))
  }
  s <- max(num("Average time taken to get the decision tree:"), 1e-4)  # 4 decimals printed
  if (s >= ceiling(cap) - 0.01) return(NULL)
  list(seconds = s, misclassified = round((1 - num("Accuracy:")) * rows))
}

if (length(args) >= 5L && args[3L] == "--cell") {
  fit_cell(args[4L], as.integer(args[5L]))
  quit(save = "no")
}

cell <- function(set, levels) {
  file <- file.path(data_dir, paste0(set, ".txt"))
  name <- sprintf("cont-%s/D%d", set, levels)
  if (!file.exists(file)) return(row(name, note = "no data"))
  ours <- fit_in_child(file, levels)
  rows <- length(readLines(file))
  theirs <- if (is.null(contree)) NULL else {
    runs <- numeric(0)
    repeat {
      r <- contree_once(file, levels, rows)
      if (is.null(r)) break
      runs <- c(runs, r$seconds)
      if (runs[1L] >= 1 || (sum(runs) >= min_time && length(runs) >= 3L) ||
          length(runs) >= 100L) break
    }
    if (length(runs)) list(seconds = median(runs), misclassified = r$misclassified)
  }
  row(name, ours$seconds, theirs$seconds, ours$risk, ours$leaves, theirs$misclassified,
      plain = ours$plain)
}

# One table row; NULL parts (a side over the cap) become NA.
row <- function(name, ours = NULL, peer = NULL, risk = NULL, leaves = NULL, peer_risk = NULL,
                plain = NULL, note = "") {
  na <- function(v) if (length(v) != 1L) NA_real_ else as.numeric(v)
  data.frame(case = name, ours = na(ours), peer = na(peer), risk = na(risk),
             leaves = na(leaves), peer_risk = na(peer_risk), plain = na(plain), note = note,
             stringsAsFactors = FALSE)
}

# Geometric mean of ours / theirs over the cells both finished.
geo_mean <- function(ours, theirs) {
  both <- !is.na(ours) & !is.na(theirs)
  if (!any(both)) return(sprintf("no cell measured on both sides of %d", length(ours)))
  r <- ours[both] / theirs[both]
  sprintf("geometric mean %.3g over %d of %d cells, %d above 1.5", exp(mean(log(r))), sum(both),
          length(ours), sum(r > 1.5))
}

seconds_text <- function(v) ifelse(is.na(v), sprintf("over %g", cap), formatC(v, digits = 3, format = "g"))

cat(sprintf(paste0("Processor seconds on one core: dulmet_fit(x, y, maxdepth = D + 1, threads = 1),\n",
                   "its other arguments at their defaults, against ConTree's own time on the same\n",
                   "file; each side capped at %g s. \"no small\": the fit with smallest = FALSE.\n",
                   "Peers: %s\n\n"),
            cap, if (is.null(contree)) "none found" else peers))
cat(sprintf("%-18s %9s %9s %9s %9s %8s %6s %8s  %s\n", "case", "no small", "R fit s", "peer s",
            "ours/peer", "risk", "leaves", "peer", ""))
rows <- NULL
for (levels in 2:3) {
  group <- NULL
  for (set in sets) {
    if (!grepl(filter, sprintf("cont-%s/D%d", set, levels))) next
    r <- cell(set, levels)
    if (!is.na(r$risk) && !is.na(r$peer_risk) && r$risk != r$peer_risk) r$note <- "OPTIMA DIFFER"
    ratio <- r$ours / r$peer
    bound <- if (is.na(r$ours) && !is.na(r$peer)) sprintf("> %.3g", cap / r$peer) else
      if (is.na(ratio)) "-" else formatC(ratio, digits = 3, format = "g")
    ran <- r$note != "no data"
    cat(sprintf("%-18s %9s %9s %9s %9s %8s %6s %8s  %s\n", r$case,
                if (ran) seconds_text(r$plain) else "-", if (ran) seconds_text(r$ours) else "-",
                if (is.null(contree) || !ran) "-" else seconds_text(r$peer), bound,
                ifelse(is.na(r$risk), "-", format(r$risk)), ifelse(is.na(r$leaves), "-", format(r$leaves)),
                ifelse(is.na(r$peer_risk), "-", format(r$peer_risk)), r$note))
    group <- rbind(group, r)
  }
  if (is.null(group)) next
  cat(sprintf("  continuous D%d (R): %s; with smallest = FALSE %s\n\n", levels,
              geo_mean(group$ours, group$peer), geo_mean(group$plain, group$peer)))
  rows <- rbind(rows, group)
}
differ <- if (is.null(rows)) 0L else sum(rows$note == "OPTIMA DIFFER")
cat(sprintf("%d cells, %d where the optima differ.\n", if (is.null(rows)) 0L else nrow(rows), differ))
if (differ) quit(status = 1)
