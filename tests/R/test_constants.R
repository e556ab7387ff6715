# The algorithm word's bits and the status codes the package writes and
# reads are the library's: every name of src/search/algotype.h and
# src/search/status_codes.h has its R constant of the same value (kFooBar
# is foo_bar), R has none of its own, and every code but completion has
# its meaning; the README lists the same status codes.
library(Dulmet)

# The source tree: this folder's grandparent, or under R CMD check the
# unpacked tarball beside the checked tests.
roots <- c(file.path("..", ".."), file.path("..", "..", "00_pkg_src", "Dulmet"))
root <- Find(function(r) file.exists(file.path(r, "src", "search", "status_codes.h")), roots)
if (is.null(root)) exit_file("the package sources are not beside the tests")

header_constants <- function(file) {
  text <- sub("//.*", "", readLines(file.path(root, "src", "search", file)))
  found <- regmatches(text, gregexpr("\\bk[A-Z][A-Za-z0-9]* = [0-9]+", text))
  pairs <- strsplit(unlist(found), " = ", fixed = TRUE)
  values <- as.integer(vapply(pairs, `[[`, "", 2L))
  names(values) <- tolower(gsub("([a-z0-9])([A-Z])", "\\1_\\2",
                                sub("^k", "", vapply(pairs, `[[`, "", 1L))))
  values
}
bits <- header_constants("algotype.h")
codes <- header_constants("status_codes.h")
library_constants <- c(bits, codes)

# The headers were read: the two tables are not empty and hold the names
# the package leans on.
expect_true(all(c("counter_free_bit", "threads_shift", "chunk_shift", "type_tree") %in% names(bits)))
expect_true(all(c("status_completed", "reject_undivided_chunks", "stop_aborted") %in% names(codes)))
expect_false(anyDuplicated(names(library_constants)) > 0L)

ns <- asNamespace("Dulmet")
for (name in names(library_constants))
  expect_identical(get0(name, envir = ns, inherits = FALSE), library_constants[[name]], info = name)

# Every whole-number constant of R/constants.R is one of the library's.
r_text <- readLines(file.path(root, "R", "constants.R"))
r_names <- sub(" <-.*", "", grep("^[a-z_]+ <- [0-9]+L$", r_text, value = TRUE))
expect_identical(sort(r_names), sort(names(library_constants)))

# A meaning for every code but completion, and no other.
meant <- Dulmet:::status_meaning
expect_identical(sort(as.integer(names(meant))),
                 sort(unname(codes[names(codes) != "status_completed"])))
expect_false(any(is.na(meant) | !nzchar(meant)))
for (code in codes[names(codes) != "status_completed"])
  expect_error(Dulmet:::status_error(code), sprintf("status %d: %s", code, meant[as.character(code)]),
               fixed = TRUE, info = code)

# The README's table of status codes lists exactly the library's codes.
readme <- file.path(root, "README.md")
if (file.exists(readme)) {
  text <- readLines(readme)
  from <- match("## Status codes", text)
  to <- from + match(TRUE, startsWith(text[-seq_len(from)], "## "))
  rows <- grep("^\\| [0-9]+ \\|", text[from:to], value = TRUE)
  expect_identical(sort(as.integer(sub("^\\| ([0-9]+) .*", "\\1", rows))), sort(unname(codes)))
}
