# The tree record a request needs: maxsize lowered to the leaves the rows
# allow, and a record beyond a quarter of the machine's memory (held three
# times during the call) or beyond the library's 32-bit counts refused
# before the search, with the largest limit that fits.
library(Dulmet)

# The library's own answer to a size-limited request, without lowering.
library_size_tree <- function(d, maxsize, minnodesize) {
  codings <- Map(Dulmet:::code_predictor, d[names(d) != "y"], setdiff(names(d), "y"))
  codes <- vapply(codings, function(cp) as.double(cp$codes), double(nrow(d)))
  out <- Dulmet:::run_search(matrix(d$y), codes, vapply(codings, `[[`, 0L, "predtype"),
                             measure = 0L, maxsize = maxsize, maxdepth = min(maxsize, 31L),
                             minnodesize = minnodesize, minh = 0, algotype = 1L + 64L,
                             boundh = .Machine$double.xmax, prior = 0, loss = 0, ntrees = 1L,
                             ntreevalues = 5L * (2L * maxsize - 1L))
  list(frame = Dulmet:::parse_block(out$trees[, , 1L], length(codings)), risk = out$risks[1L])
}

# Twelve distinct responses on one ordered predictor: without a leaf limit
# the best tree splits every node it may, so it has as many leaves as the
# rows allow and a lower bound would show.
set.seed(5)
d <- data.frame(x = 1:12, z = sample(12), y = c(3, 9, 1, 7, 12, 2, 8, 5, 11, 4, 10, 6))
# Leaves under minnodesize objects are allowed but penalised, so only with
# minnodesize 1 does the best tree use every leaf.
lowered <- list("minnodesize 1" = list(minnodesize = 1, leaves = 12, tight = TRUE),
                "minnodesize 3" = list(minnodesize = 3, leaves = 10, tight = FALSE),
                "minnodesize 12" = list(minnodesize = 12, leaves = 1, tight = FALSE))
for (name in names(lowered)) {
  cs <- lowered[[name]]
  fit <- dulmet(y ~ ., d, maxsize = 20, minnodesize = cs$minnodesize, smallest = FALSE)
  unlowered <- library_size_tree(d, 20L, cs$minnodesize)
  expect_identical(fit$frame[c("var", "index", "left", "right")],
                   unlowered$frame[c("var", "index", "left", "right")], info = name)
  expect_equal(fit$risk, unlowered$risk, tolerance = 1e-12, info = name)
  expect_identical(fit$control$maxsize, as.integer(cs$leaves), info = name)
  expect_identical(fit$control$ntreevalues, as.integer(5 * (2 * cs$leaves - 1)), info = name)
  # One leaf fewer than the rows allow is a real limit.
  if (cs$tight) {
    tighter <- dulmet(y ~ ., d, maxsize = cs$leaves - 1, minnodesize = cs$minnodesize,
                      smallest = FALSE)
    expect_true(tighter$risk > unlowered$risk, info = name)
  }
}
path <- dulmet(y ~ ., d, maxsize = 30, all = TRUE)
expect_identical(length(path), 12L)
expect_identical(path[[12]]$risk, 0)

# With the machine's memory set by option, the boundary of what fits.
pure <- data.frame(a = seq(0, 1, length.out = 300), b = rep(1:3, 100))
pure$y <- factor(pure$a > 0.5)
refusals <- list(
  # 3 copies x 8 bytes x 5 values x (2^d - 1) slots x (1 tree + the single
  # tree) within 16 MiB: depth 16.
  "depth" = list(memory = 2^26, args = list(maxdepth = 17), fits = list(maxdepth = 16),
                 error = "'maxdepth' is too large for these data: the tree record of depth 17 takes 30 MiB.*more than 16 MiB, a quarter of this machine's 64 MiB; maxdepth from 1 to 16 fits"),
  "path of depths" = list(memory = 2^26, args = list(maxdepth = 14, all = TRUE),
                          fits = list(maxdepth = 13, all = TRUE),
                          error = "'maxdepth' is too large.*depth 14 takes.*maxdepth from 1 to 13 fits"),
  "path of leaf budgets" = list(memory = 2^20, args = list(maxsize = 33, all = TRUE),
                                fits = list(maxsize = 32, all = TRUE),
                                error = "'maxsize' is too large for these data: the tree record of leaf budget 33 takes.*maxsize from 1 to 32 fits"),
  "beyond 32-bit counts" = list(memory = 2^60, args = list(maxdepth = 29), fits = NULL,
                                error = "depth 29 takes 120 GiB during the search, more values than the library counts \\(2\\^31 - 1\\); maxdepth from 1 to 28 fits"),
  "rows lower the depth" = list(memory = 2^26, args = list(maxdepth = 31), data = pure[seq(1, 300, 12), ],
                                fits = NULL,
                                error = "depth 25 \\(the most these rows allow\\).*maxdepth from 1 to 16 fits"))
for (name in names(refusals)) {
  cs <- refusals[[name]]
  data <- if (is.null(cs$data)) pure else cs$data
  old <- options(Dulmet.memory = cs$memory)
  expect_error(do.call(dulmet, c(list(y ~ ., data, smallest = FALSE), cs$args)), cs$error, info = name)
  if (!is.null(cs$fits))
    expect_true(inherits(do.call(dulmet, c(list(y ~ ., data, smallest = FALSE), cs$fits)), c("dulmet", "dulmet_path")),
                info = name)
  options(old)
}
old <- options(Dulmet.memory = -1)
expect_error(dulmet(y ~ ., pure), "option 'Dulmet.memory' must be a positive number of bytes")
options(old)

# The machine's memory from /proc/meminfo, or the fixed assumption.
meminfo <- tempfile()
writeLines(c("MemTotal:        2048 kB", "MemFree:          512 kB"), meminfo)
expect_identical(Dulmet:::machine_memory(meminfo), 2048 * 1024)
writeLines("no such line", meminfo)
expect_identical(Dulmet:::machine_memory(meminfo), Dulmet:::assumed_memory)
expect_identical(Dulmet:::machine_memory(file.path(tempdir(), "absent")), Dulmet:::assumed_memory)
unlink(meminfo)
