# The memory a search's tree record may take: a share of the machine's.
# During the call R holds the record (every tree of the request, and the
# library's single tree beside it) three times: its own vectors and the
# copies .Fortran makes going in and coming out.

record_copies <- 3
record_share <- 1 / 4
# Where the machine's memory cannot be read.
assumed_memory <- 8 * 2^30

# The machine's memory in bytes: the option Dulmet.memory when set, else
# MemTotal of /proc/meminfo, else assumed_memory.
machine_memory <- function(meminfo = "/proc/meminfo") {
  opt <- getOption("Dulmet.memory")
  if (!is.null(opt)) {
    if (!is.numeric(opt) || length(opt) != 1L || !is.finite(opt) || opt <= 0)
      stop("option 'Dulmet.memory' must be a positive number of bytes", call. = FALSE)
    return(as.double(opt))
  }
  own <- identical(meminfo, "/proc/meminfo")
  if (own && !is.null(memory_read$bytes)) return(memory_read$bytes)
  lines <- tryCatch(suppressWarnings(readLines(meminfo, n = 5L)), error = function(e) character(0))
  total <- grep("^MemTotal:[[:space:]]+[0-9]+ kB", lines, value = TRUE)
  bytes <- if (!length(total)) assumed_memory else
    1024 * as.double(sub("^MemTotal:[[:space:]]+([0-9]+) kB.*", "\\1", total[1L]))
  # The machine's memory does not change while R runs: read it once.
  if (own) memory_read$bytes <- bytes
  bytes
}

memory_read <- new.env(parent = emptyenv())

# Bytes a search with `ntrees` trees of `ntreevalues` values holds at once.
record_bytes <- function(ntreevalues, ntrees) {
  record_copies * 8 * as.double(ntreevalues) * (as.double(ntrees) + 1)
}

format_bytes <- function(bytes) {
  units <- c("bytes", "KiB", "MiB", "GiB", "TiB", "PiB")
  k <- max(0L, min(length(units) - 1L, floor(log(max(bytes, 1), 1024))))
  sprintf("%.3g %s", bytes / 1024^k, units[k + 1L])
}
