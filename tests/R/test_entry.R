# The entry routine as R reaches it: what the library registers, how R
# guards a call, requests answered without a search, and requests rejected
# before any output is touched. Search results themselves are tested
# elsewhere; here only relations that hold whatever the search finds.
invisible(loadNamespace("Dulmet"))

sentinel <- 7

# Eight objects, two ordered predictors, classes 1 and 2.
fixture_y <- c(1, 1, 2, 2, 1, 2, 2, 1)
fixture_x <- c(1, 2, 3, 4, 5, 6, 7, 8,
               2, 2, 1, 1, 3, 3, 1, 2)

# The 25 arguments in registered order, for a depth-2 tree-recording
# classification search. Outputs not given are filled with the sentinel,
# sized from nnodes and ntrees.
entry_args <- function(...) {
  a <- list(y = fixture_y, x = fixture_x, measurecode = 1L, maxsize = 0L, maxdepth = 2L,
            minnodesize = 1L, minh = 0, algotype = 1L, boundh = 1e30, lookaheaddepth = 0L,
            prior = 0, lossm = 0, nobs = 8L, ndep = 1L, spare = 0L, npred = 2L,
            trees = NULL, risks = NULL, risk = sentinel, tree = NULL, ntreevalues = 15L,
            ntrees = 1L, status = as.integer(sentinel), nnodes = 3L, predtype = c(0L, 0L))
  overrides <- list(...)
  stopifnot(all(names(overrides) %in% names(a)))
  a[names(overrides)] <- overrides
  block <- 5L * max(a$nnodes, 0L)
  if (is.null(a$trees)) a$trees <- rep(sentinel, max(block * max(a$ntrees, 0L), 1L))
  if (is.null(a$risks)) a$risks <- rep(sentinel, max(a$ntrees, 1L))
  if (is.null(a$tree)) a$tree <- rep(sentinel, max(block, 1L))
  a
}

entry <- function(a, naok = FALSE) {
  do.call(.Fortran, c(list("mainfunction"), a, list(NAOK = naok, PACKAGE = "Dulmet")))
}

outputs <- c("trees", "risks", "risk", "tree")

# Registration: one .Fortran routine of 25 arguments, not reachable through
# .C, and nothing else reachable, though the library exports many more names.
routines <- getDLLRegisteredRoutines("Dulmet")
expect_identical(names(routines$.Fortran), "mainfunction")
expect_identical(routines$.Fortran$mainfunction$numParameters, 25L)
expect_identical(lengths(routines[c(".C", ".Call", ".External")]),
                 c(.C = 0L, .Call = 0L, .External = 0L))
expect_true(is.loaded("mainfunction", PACKAGE = "Dulmet", type = "Fortran"))
expect_false(is.loaded("mainfunction", PACKAGE = "Dulmet", type = "C"))
expect_error(do.call(.C, c(list("mainfunction"), entry_args(), list(PACKAGE = "Dulmet"))),
             "not available for .C")
for (symbol in c("opttree", "computemaxtree", "optmaxdepthtree", "nn")) {
  expect_false(is.loaded(symbol, PACKAGE = "Dulmet"), info = symbol)
  expect_error(.Fortran(symbol, 0L, PACKAGE = "Dulmet"), "not available", info = symbol)
}

# R refuses a wrong type, a wrong count and non-finite values without
# NAOK; the session goes on and the next call completes.
wrong_type <- list(
  "double nobs" = list(nobs = 8),
  "integer response" = list(y = as.integer(fixture_y)),
  "double spare" = list(spare = 0),
  "integer tree output" = list(trees = integer(15)),
  "double predictor kinds" = list(predtype = c(0, 0)))
for (name in names(wrong_type)) {
  expect_error(entry(do.call(entry_args, wrong_type[[name]])), "wrong type", info = name)
}
expect_error(.Fortran("mainfunction", 1, 2, PACKAGE = "Dulmet"), "expecting 25")
expect_error(do.call(.Fortran, c(list("mainfunction"), entry_args(), list(0L, PACKAGE = "Dulmet"))),
             "expecting 25")
expect_error(entry(entry_args(x = replace(fixture_x, 3, Inf))), "NA/NaN/Inf")
expect_error(entry(entry_args(y = replace(fixture_y, 3, NA))), "NA/NaN/Inf")
expect_identical(entry(entry_args())$status, 45L)

# Requests no search serves: risks 0, trees -1 in the first 5 * ntreevalues %/% 5
# values of every block of 5 * nnodes, the rest of a block untouched, tree a
# copy of the last block, and status 45 (the entry driver's completion code
# replaces the 2 or 3 of an unserved size request).
no_search <- list(
  "depth mode, type 3" = list(algotype = 3L),
  "size mode, type 3" = list(maxsize = 2L, algotype = 3L),
  "size mode, sorted risk search" = list(maxsize = 2L, algotype = 8L),
  "size mode, sorted tree search" = list(maxsize = 2L, algotype = 9L),
  "two trees, blocks longer than the record" = list(algotype = 3L, ntrees = 2L, ntreevalues = 12L),
  "no rows per block" = list(algotype = 3L, ntreevalues = 0L, nnodes = 0L))
for (name in names(no_search)) {
  a <- do.call(entry_args, no_search[[name]])
  out <- entry(a)
  n <- a$ntreevalues %/% 5L
  block <- c(rep(-1, 5L * n), rep(sentinel, 5L * (a$nnodes - n)))
  expect_identical(out$status, 45L, info = name)
  expect_identical(out$risks, rep(0, a$ntrees), info = name)
  expect_identical(out$risk, 0, info = name)
  expect_identical(out$trees, if (a$nnodes > 0) rep(block, a$ntrees) else a$trees, info = name)
  expect_identical(out$tree, if (a$nnodes > 0) block else a$tree, info = name)
}

# Completed searches, whatever they find: status 45, risk is risks[1], tree
# the last block of trees, and the spare position is never read.
completed <- list(
  "depth, risk only" = list(algotype = 0L),
  "depth, tree" = list(algotype = 1L),
  "depth, all depths with trees" = list(algotype = 5L, ntrees = 2L),
  "size, tree" = list(maxsize = 2L, algotype = 1L),
  "size, all sizes with trees" = list(maxsize = 2L, maxdepth = 3L, algotype = 5L, ntrees = 2L))
for (name in names(completed)) {
  a <- do.call(entry_args, completed[[name]])
  out <- entry(a)
  last <- (a$ntrees - 1L) * 5L * a$nnodes + seq_len(5L * a$nnodes)
  expect_identical(out$status, 45L, info = name)
  expect_identical(out$risk, out$risks[1], info = name)
  expect_identical(out$tree, out$trees[last], info = name)
  a$spare <- -99L
  expect_identical(entry(a)[outputs], out[outputs], info = paste(name, "with another spare"))
}

# Depth mode type 2 runs the plain depth search in place of branch and bound.
for (depth in 1:3) {
  plain <- entry(entry_args(algotype = 0L, maxdepth = depth))
  asked <- entry(entry_args(algotype = 2L, maxdepth = depth))
  expect_identical(asked[c("risks", "status")], plain[c("risks", "status")], info = depth)
}

# Rejected requests: status holds the code and no output changes. Each case
# is the expected status followed by its overrides of the default request.
classes_1_3 <- c(1, 1, 3, 3, 1, 3, 3, 1)
rejected <- list(
  "no objects" = list(101L, nobs = 0L),
  "no response column" = list(102L, ndep = 0L),
  "negative predictor count" = list(103L, npred = -1L),
  "no trees" = list(104L, ntrees = 0L),
  "depth 0" = list(105L, maxdepth = 0L),
  "negative size" = list(106L, maxsize = -1L),
  "tree-recording depth 32" = list(107L, maxdepth = 32L),
  "size search deeper than 31 levels" = list(107L, maxsize = 40L, maxdepth = 40L, algotype = 0L),
  "negative values per tree" = list(108L, ntreevalues = -5L),
  "record short of the depth-2 tree" = list(108L, ntreevalues = 10L),
  "record short of the size-3 tree" = list(108L, maxsize = 3L, ntreevalues = 20L, nnodes = 4L),
  "fewer rows than slots" = list(109L, nnodes = 2L),
  "two trees from a single-tree search" = list(110L, ntrees = 2L),
  "all sizes with trees, too few trees" = list(110L, maxsize = 3L, algotype = 5L, ntrees = 2L,
                                               ntreevalues = 25L, nnodes = 5L),
  "all depths, too few risks" = list(110L, maxdepth = 3L, algotype = 4L, ntrees = 2L),
  "class code 0" = list(111L, y = replace(fixture_y, 2, 0)),
  "negative class code" = list(111L, y = replace(fixture_y, 2, -1)),
  "class 2 absent under expected risk" = list(112L, measurecode = 3L, y = classes_1_3,
                                              prior = rep(1 / 3, 3), lossm = 1 - diag(3)),
  "predictor 3e9" = list(113L, x = replace(fixture_x, 5, 3e9)),
  "predictor -3e9" = list(113L, x = replace(fixture_x, 12, -3e9)),
  "predictor Inf" = list(113L, x = replace(fixture_x, 5, Inf)),
  "predictor NaN" = list(113L, x = replace(fixture_x, 16, NaN)),
  "predictor NA" = list(113L, x = replace(fixture_x, 1, NA)),
  "class code Inf" = list(114L, y = replace(fixture_y, 1, Inf)),
  "class code 3e9" = list(114L, y = replace(fixture_y, 8, 3e9)),
  "class code NA" = list(114L, y = replace(fixture_y, 8, NA)),
  "class codes past 46340 under expected risk" = list(115L, measurecode = 3L,
                                                      y = replace(fixture_y, 1, 50000)))
for (name in names(rejected)) {
  case <- rejected[[name]]
  a <- do.call(entry_args, case[-1])
  out <- entry(a, naok = TRUE)
  expect_identical(out$status, case[[1]], info = name)
  expect_identical(out[outputs], a[outputs], info = name)
}

# The process survived every rejection and serves the next request.
expect_identical(entry(entry_args(algotype = 3L))$status, 45L)
