# Runs every test_*.R file of a folder with tinytest against the installed
# package; writes "passed failed" to the counts file. A file that stops
# with an error counts as one failure.
#   Rscript tools/run_r_tests.R tests/R counts-file
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args) >= 1) args[[1]] else "tests/R"
counts <- if (length(args) >= 2) args[[2]] else ""
options(tt.pr.color = FALSE)
# Tests use at most two threads, as under R CMD check.
options(Dulmet.threads = 2L)
files <- list.files(dir, pattern = "^test.*\\.[rR]$", full.names = TRUE)

passed <- 0L
failed <- 0L
for (f in files) {
  res <- tryCatch(tinytest::run_test_file(f, verbose = 1),
                  error = function(e) {
                    message(sprintf("%s stopped: %s", basename(f), conditionMessage(e)))
                    NULL
                  })
  if (is.null(res)) {
    failed <- failed + 1L
    next
  }
  ok <- as.logical(res)
  passed <- passed + sum(ok)
  failed <- failed + sum(!ok)
  if (any(!ok)) print(res[!ok])
}
if (!length(files)) message("no test files in ", dir)
cat(sprintf("R expectations: %d passed and %d failed\n", passed, failed))
if (nzchar(counts)) writeLines(paste(passed, failed), counts)
