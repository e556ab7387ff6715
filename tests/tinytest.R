# R CMD check runs this file from its copy of tests/; the R-level tests
# live in tests/R and load the package that the check installed.
# The searches of the tests use at most two threads.
options(Dulmet.threads = 2L)
if (requireNamespace("tinytest", quietly = TRUE)) {
  results <- tinytest::run_test_dir("R")
  print(results)
  if (!length(results) || any(!as.logical(results))) stop("R-level tests failed")
}
