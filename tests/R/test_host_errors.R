# An R error raised inside a search (here the elapsed-time limit of
# setTimeLimit, which R checks at the library's interrupt polls) reaches
# the caller as an ordinary error that tryCatch handles; the session goes
# on and the next fit answers. Run in a child Rscript: in a
# non-interactive session such an error used to end the process.
library(Dulmet)

script <- tempfile(fileext = ".R")
writeLines(c(
  sprintf("library(Dulmet, lib.loc = %s)", deparse(dirname(find.package("Dulmet")))),
  "set.seed(1)",
  "d <- data.frame(matrix(rnorm(3000 * 8), 3000))",
  "d$y <- factor(sample(3, 3000, TRUE))",
  "caught <- tryCatch({",
  "  setTimeLimit(elapsed = 0.5)",
  "  dulmet(y ~ ., d, maxdepth = 6, threads = 1, smallest = FALSE)",
  "  'no error'",
  "}, error = function(e) conditionMessage(e))",
  "setTimeLimit()",
  "cat('caught:', caught, '\\n')",
  "fit <- dulmet(Species ~ ., iris, maxdepth = 2, threads = 1)",
  "cat('after:', fit$risk, '\\n')"), script)
out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE,
                                stderr = TRUE))
status <- attr(out, "status")
expect_true(is.null(status) || status == 0L, info = paste(out, collapse = "\n"))
expect_true(any(grepl("caught: reached elapsed time limit", out)), info = paste(out, collapse = "\n"))
expect_true(any(grepl("after: 50", out)), info = paste(out, collapse = "\n"))
