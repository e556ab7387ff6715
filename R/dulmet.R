# Fitting: the formula and the matrix interfaces, the checks of every
# argument and the object returned. The searches a fit runs are planned in
# R/plan.R and run on the job of R/fit.R.

dulmet <- function(formula, data, subset, na.action = na.omit, maxdepth = NULL, maxsize = NULL,
                   minnodesize = 1, minh = 0, prior = NULL, loss = NULL, all = FALSE,
                   sorted = FALSE, bb = FALSE, boundh = NULL, smallest = TRUE, xval = 0,
                   time_limit = NULL, progress = interactive(), threads = NULL,
                   cluster = NULL, ...) {
  call <- match.call(expand.dots = FALSE)
  refuse_arguments(call$..., "dulmet")
  if (missing(formula) || !inherits(formula, "formula"))
    stop("'formula' must be a formula such as y ~ x1 + x2; use dulmet_fit() for a predictor matrix and a response",
         call. = FALSE)
  # The model frame holds the response and the formula's predictors alone.
  tt <- if (missing(data)) stats::terms(formula) else stats::terms(formula, data = data)
  if (is.null(na.action)) na.action <- stats::na.omit
  mf <- call[c(1L, match(c("data", "subset"), names(call), 0L))]
  if (!missing(data)) mf$data <- quote(data)
  mf$formula <- predictor_formula(tt, formula)
  mf$na.action <- quote(na.action)
  mf$drop.unused.levels <- FALSE
  mf[[1L]] <- quote(stats::model.frame)
  mf <- eval(mf)
  y <- stats::model.response(mf)
  if (is.matrix(y) && is.null(colnames(y)))
    colnames(y) <- paste0("y", seq_len(ncol(y)))
  x <- as.list(mf[-1L])
  options <- fit_options(maxdepth = maxdepth, maxsize = maxsize, minnodesize = minnodesize,
                         minh = minh, prior = prior, loss = loss, all = all, sorted = sorted,
                         bb = bb, boundh = boundh, smallest = smallest, xval = xval,
                         time_limit = time_limit, progress = progress, threads = threads,
                         cluster = cluster)
  fit <- fit_tree(x, y, yname = deparse1(formula[[2L]]), terms = attr(mf, "terms"),
                  call = match.call(), options = options)
  with_na_action(fit, attr(mf, "na.action"))
}

dulmet_fit <- function(x, y, maxdepth = NULL, maxsize = NULL, minnodesize = 1, minh = 0,
                       prior = NULL, loss = NULL, all = FALSE, sorted = FALSE, bb = FALSE,
                       boundh = NULL, smallest = TRUE, xval = 0, na.action = na.omit,
                       time_limit = NULL, progress = interactive(), threads = NULL,
                       cluster = NULL, ...) {
  refuse_arguments(match.call(expand.dots = FALSE)$..., "dulmet_fit")
  if (missing(x) || missing(y)) stop("dulmet_fit() needs predictors 'x' and a response 'y'",
                                     call. = FALSE)
  if (is.matrix(x)) {
    nm <- colnames(x)
    if (is.null(nm)) nm <- sprintf("x%d", seq_len(ncol(x)))
    x <- lapply(seq_len(ncol(x)), function(k) x[, k])
    names(x) <- nm
  } else if (is.data.frame(x)) {
    x <- as.list(x)
  } else if (is.atomic(x) || is.factor(x)) {
    x <- list(x1 = x)
  } else {
    stop("'x' must be a matrix, a data frame or a vector", call. = FALSE)
  }
  check_predictor_names(names(x))
  kept <- complete_rows(x, y, na.action)
  if (!is.null(kept$omitted)) {
    x <- lapply(x, subset_rows, kept$rows)
    y <- subset_rows(y, kept$rows)
  }
  options <- fit_options(maxdepth = maxdepth, maxsize = maxsize, minnodesize = minnodesize,
                         minh = minh, prior = prior, loss = loss, all = all, sorted = sorted,
                         bb = bb, boundh = boundh, smallest = smallest, xval = xval,
                         time_limit = time_limit, progress = progress, threads = threads,
                         cluster = cluster)
  fit <- fit_tree(x, y, yname = "y", call = match.call(), options = options)
  with_na_action(fit, kept$omitted)
}

# Predictors are found by name in new data, so each needs one of its own.
check_predictor_names <- function(nm) {
  if (!length(nm))
    stop("'x' has no columns: at least one predictor is needed", call. = FALSE)
  empty <- which(is.na(nm) | !nzchar(nm))
  if (length(empty))
    stop(sprintf("'x' has a column without a name (column %d): every predictor needs a name",
                 empty[1L]), call. = FALSE)
  twice <- unique(nm[duplicated(nm)])
  if (length(twice))
    stop(sprintf("'x' has more than one column named %s: predictor names must differ",
                 paste0("'", twice, "'", collapse = ", ")), call. = FALSE)
  invisible(nm)
}

check_whole <- function(v, name, lower, upper = .Machine$integer.max) {
  if (!is.numeric(v) || length(v) != 1L || !is.finite(v) || v != round(v) ||
      v < lower || v > upper)
    stop(sprintf("'%s' must be a whole number from %d to %d", name, lower, upper),
         call. = FALSE)
  as.integer(v)
}

check_flag <- function(v, name) {
  if (!is.logical(v) || length(v) != 1L || is.na(v))
    stop(sprintf("'%s' must be TRUE or FALSE", name), call. = FALSE)
  v
}

# The limits and switches of a request, checked and completed.
check_control <- function(maxdepth, maxsize, minnodesize, minh, all, sorted, bb, boundh) {
  all <- check_flag(all, "all")
  sorted <- check_flag(sorted, "sorted")
  bb <- check_flag(bb, "bb")
  size_mode <- !is.null(maxsize)
  if (size_mode) maxsize <- check_whole(maxsize, "maxsize", 1L)
  # A tree of S leaves is at most S levels deep.
  if (is.null(maxdepth)) maxdepth <- if (size_mode) min(maxsize, 31L) else 3L
  maxdepth <- check_whole(maxdepth, "maxdepth", 1L, 31L)
  if (!is.numeric(minh) || length(minh) != 1L || !is.finite(minh) || minh < 0)
    stop("'minh' must be a single non-negative number", call. = FALSE)
  if (!is.null(boundh) &&
      (!is.numeric(boundh) || length(boundh) != 1L || !is.finite(boundh)))
    stop("'boundh' must be a single finite number", call. = FALSE)
  if (sorted && size_mode)
    stop("'sorted' is only available for depth-limited trees (without 'maxsize')", call. = FALSE)
  if (sorted && all)
    stop("'sorted' cannot be combined with 'all'", call. = FALSE)
  if (bb && !size_mode)
    stop("'bb' (branch and bound) needs 'maxsize'", call. = FALSE)
  if (bb && all)
    stop("'bb' cannot be combined with 'all'", call. = FALSE)
  if (!is.null(boundh) && !size_mode)
    stop("'boundh' only applies to size-limited trees (with 'maxsize')", call. = FALSE)
  if (size_mode && min(maxdepth, maxsize) > 31L)
    stop("'maxsize' above 31 needs 'maxdepth' of at most 31", call. = FALSE)
  list(maxdepth = maxdepth, maxsize = if (size_mode) maxsize else NULL,
       minnodesize = minnodesize, minh = as.double(minh), all = all, sorted = sorted,
       bb = bb, boundh = boundh)
}

# A tree is no deeper than its rows allow: a node of at most minnodesize
# objects is a leaf, and a split leaves at least one object on each side.
# Nor has it more leaves: splitting one object off at a time, a node of n
# objects reaches n - minnodesize + 1 leaves, and any other split of it
# reaches no more. The depth searched is lowered to that, so the same tree
# comes from a smaller record, and so is maxsize itself: a path of leaf
# budgets stops where the budget stops mattering. The record must fit the
# library's 32-bit counts and a share of the machine's memory.
record_shape <- function(control, nobs) {
  size_mode <- !is.null(control$maxsize)
  most <- max(1L, nobs - control$minnodesize + 1L)
  depth <- min(control$maxdepth, most)
  size <- if (size_mode) min(control$maxsize, most)
  # Trees and values per tree at a limit: the full layout of a depth
  # search, the compact one of a size search.
  shape <- function(limit) {
    ntrees <- if (!control$all) 1 else limit
    slots <- if (size_mode) 2 * limit - 1 else 2^limit - 1
    list(ntrees = ntrees, ntreevalues = 5 * slots)
  }
  allowed <- record_share * machine_memory()
  fits <- function(limit) {
    s <- shape(limit)
    s$ntreevalues * s$ntrees <= .Machine$integer.max &&
      record_bytes(s$ntreevalues, s$ntrees) <= allowed
  }
  limit <- if (size_mode) size else depth
  if (!fits(limit)) record_refused(size_mode, limit, limit < (if (size_mode) control$maxsize
                                   else control$maxdepth), shape(limit), fits, allowed)
  s <- shape(limit)
  control$depth <- as.integer(depth)
  if (size_mode) control$maxsize <- as.integer(size)
  control$ntrees <- as.integer(s$ntrees)
  control$ntreevalues <- as.integer(s$ntreevalues)
  control
}

# The error of a record too large, with the largest limit that fits.
record_refused <- function(size_mode, limit, lowered, s, fits, allowed) {
  name <- if (size_mode) "maxsize" else "maxdepth"
  lo <- 1
  hi <- limit - 1
  while (lo < hi) {
    mid <- ceiling((lo + hi) / 2)
    if (fits(mid)) lo <- mid else hi <- mid - 1
  }
  why <- if (s$ntreevalues * s$ntrees > .Machine$integer.max)
    "more values than the library counts (2^31 - 1)" else
    sprintf("more than %s, a quarter of this machine's %s", format_bytes(allowed),
            format_bytes(allowed / record_share))
  stop(sprintf("'%s' is too large for these data: the tree record of %s %d%s takes %s during the search, %s; %s from 1 to %d fits",
               name, if (size_mode) "leaf budget" else "depth", limit,
               if (lowered) " (the most these rows allow)" else "",
               format_bytes(record_bytes(s$ntreevalues, s$ntrees)), why, name, lo),
       call. = FALSE)
}

# A tree of a search the time limit stopped is the best found so far: its
# risk is that of its leaves (a stopped size search reports its bound).
stopped_early <- function(fit, watch) {
  fit$optimal <- !watch$timed_out
  if (watch$timed_out) fit$risk <- sum(fit$frame$risk[fit$frame$var == 0L])
  fit
}

# A risk below zero or not finite is no risk a tree can have: the search's
# sums went wrong, and nothing it compared with them is proven.
not_proven_if_risk_invalid <- function(fit) {
  if (is.finite(fit$risk) && fit$risk >= 0) return(fit)
  warning(sprintf("the search returned the risk %s, which no tree can have: the tree is not proven optimal",
                  format(fit$risk)), call. = FALSE)
  fit$optimal <- FALSE
  fit$risk_invalid <- TRUE
  fit
}

# A fit the time limit stopped anywhere, in its own searches, the
# smallest-tree steps or the folds, is not proven optimal as a whole. The
# fit is forced first: its last searches may be the ones that were stopped.
not_proven_if_stopped <- function(fit, watch) {
  force(fit)
  if (!watch$timed_out) return(fit)
  if (inherits(fit, "dulmet_path")) {
    for (k in seq_along(fit)) fit[[k]]$optimal <- FALSE
  } else {
    fit$optimal <- FALSE
  }
  fit
}

# A stopped all-limits search may leave a limit without a tree, or with
# one worse than a lower limit's: a larger limit allows that tree as well.
fill_unfinished <- function(trees, control, size_mode) {
  for (k in seq_along(trees)) {
    if (k == 1L) next
    below <- trees[[k - 1L]]
    if (!is.null(below) && (is.null(trees[[k]]) || !(trees[[k]]$risk < below$risk))) {
      below$control <- control
      if (size_mode) below$control$maxsize <- k else below$control$maxdepth <- k
      trees[[k]] <- below
    }
  }
  if (is.null(trees[[1L]])) stop("the time limit left no tree", call. = FALSE)
  trees
}

new_dulmet <- function(block, risk, codings, resp, x, y, control, terms, call) {
  frame <- parse_block(block, length(codings))
  members <- node_members(frame, codings, control$sorted, nrow(resp$y))
  frame$n <- lengths(members)
  stats <- node_stats(members, resp)
  node_risk <- node_leaf_risk(members, resp, stats)
  rules <- lapply(seq_len(nrow(frame)), function(k) {
    p <- frame$var[k]
    if (p == 0L) return(NULL)
    rule <- decode_split(codings[[p]], frame$index[k], control$sorted)
    # Categories are shown as far as the node's own objects have them.
    if (codings[[p]]$kind == "factor")
      rule$present <- codings[[p]]$levels[sort(unique(codings[[p]]$codes[members[[k]]]))]
    rule
  })
  leaf_rows <- which(frame$var == 0L)
  where <- integer(nrow(resp$y))
  for (k in leaf_rows) where[members[[k]]] <- k
  # The codes are kept only while fitting.
  predictors <- lapply(codings, function(cp) cp[names(cp) != "codes"])
  structure(list(call = call, terms = terms, frame = frame, rules = rules,
                 stats = stats, where = where, risk = risk,
                 response = resp[!names(resp) %in% c("y", "search_y")], y = y, x = x,
                 predictors = predictors, control = control, nobs = nrow(resp$y),
                 node_risk = node_risk,
                 variable.importance = importance(frame, node_risk, names(codings)),
                 block = block),
            class = "dulmet")
}
