# Fitting: the formula and the matrix interfaces, the checks of every
# argument, the choice of search and the object returned.

dulmet <- function(formula, data, subset, na.action = na.omit, maxdepth = NULL, maxsize = NULL,
                   minnodesize = 1, minh = 0, prior = NULL, loss = NULL, all = FALSE,
                   sorted = FALSE, bb = FALSE, boundh = NULL, smallest = TRUE, xval = 0,
                   time_limit = NULL, progress = interactive(), threads = NULL,
                   cluster = NULL) {
  if (missing(formula) || !inherits(formula, "formula"))
    stop("'formula' must be a formula such as y ~ x1 + x2; use dulmet_fit() for a predictor matrix and a response",
         call. = FALSE)
  mf <- match.call(expand.dots = FALSE)
  mf <- mf[c(1L, match(c("formula", "data", "subset", "na.action"), names(mf), 0L))]
  if (is.null(mf$na.action)) mf$na.action <- quote(stats::na.omit)
  mf$drop.unused.levels <- FALSE
  mf[[1L]] <- quote(stats::model.frame)
  mf <- eval(mf, parent.frame())
  terms <- attr(mf, "terms")
  if (attr(terms, "response") == 0L)
    stop("'formula' needs a response on its left side", call. = FALSE)
  y <- stats::model.response(mf)
  if (is.matrix(y) && is.null(colnames(y)))
    colnames(y) <- paste0("y", seq_len(ncol(y)))
  x <- as.list(mf[-1L])
  fit <- fit_tree(x, y, yname = deparse1(formula[[2L]]), terms = terms, call = match.call(), maxdepth = maxdepth, maxsize = maxsize,
                  minnodesize = minnodesize, minh = minh, prior = prior, loss = loss, all = all,
                  sorted = sorted, bb = bb, boundh = boundh, smallest = smallest, xval = xval,
                  time_limit = time_limit, progress = progress,
                  threads = threads, cluster = cluster)
  with_na_action(fit, attr(mf, "na.action"))
}

dulmet_fit <- function(x, y, maxdepth = NULL, maxsize = NULL, minnodesize = 1, minh = 0,
                       prior = NULL, loss = NULL, all = FALSE, sorted = FALSE, bb = FALSE,
                       boundh = NULL, smallest = TRUE, xval = 0, na.action = na.omit,
                       time_limit = NULL, progress = interactive(), threads = NULL,
                       cluster = NULL) {
  if (missing(x) || missing(y)) stop("dulmet_fit() needs predictors 'x' and a response 'y'",
                                     call. = FALSE)
  if (is.matrix(x)) {
    nm <- colnames(x)
    if (is.null(nm)) nm <- paste0("x", seq_len(ncol(x)))
    x <- lapply(seq_len(ncol(x)), function(k) x[, k])
    names(x) <- nm
  } else if (is.data.frame(x)) {
    x <- as.list(x)
  } else if (is.atomic(x) || is.factor(x)) {
    x <- list(x1 = x)
  } else {
    stop("'x' must be a matrix, a data frame or a vector", call. = FALSE)
  }
  kept <- complete_rows(x, y, na.action)
  if (!is.null(kept$omitted)) {
    x <- lapply(x, subset_rows, kept$rows)
    y <- subset_rows(y, kept$rows)
  }
  fit <- fit_tree(x, y, yname = "y", terms = NULL, call = match.call(), maxdepth = maxdepth, maxsize = maxsize,
                  minnodesize = minnodesize, minh = minh, prior = prior, loss = loss, all = all,
                  sorted = sorted, bb = bb, boundh = boundh, smallest = smallest, xval = xval,
                  time_limit = time_limit, progress = progress,
                  threads = threads, cluster = cluster)
  with_na_action(fit, kept$omitted)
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
# The depth searched is lowered to that, so the same tree comes from a
# smaller record; that record must fit the library's 32-bit counts.
record_shape <- function(control, nobs) {
  size_mode <- !is.null(control$maxsize)
  depth <- min(control$maxdepth, max(1L, nobs - control$minnodesize + 1L))
  ntrees <- if (!control$all) 1L else if (size_mode) control$maxsize else depth
  # Values per tree: the full layout of a depth search, the compact one of
  # a size search.
  slots <- if (size_mode) 2 * control$maxsize - 1 else 2^depth - 1
  if (5 * slots * ntrees > .Machine$integer.max)
    stop(sprintf("'%s' is too large: the tree record would not fit",
                 if (size_mode) "maxsize" else "maxdepth"), call. = FALSE)
  control$depth <- as.integer(depth)
  control$ntrees <- as.integer(ntrees)
  control$ntreevalues <- as.integer(5 * slots)
  control
}

fit_tree <- function(x, y, yname, terms, call, maxdepth, maxsize, minnodesize, minh, prior, loss,
                     all, sorted, bb, boundh, smallest = TRUE, xval = 0, time_limit = NULL,
                     progress = FALSE, watch = NULL, threads = NULL, cluster = NULL) {
  control <- check_control(maxdepth, maxsize, minnodesize, minh, all, sorted, bb, boundh)
  smallest <- check_flag(smallest, "smallest")
  folds_asked <- check_xval(xval, all)
  cluster <- check_cluster(cluster)
  # On a cluster each worker runs one thread unless asked for more.
  threads <- if (!is.null(threads)) check_threads(threads) else if (!is.null(cluster)) 1L else
    default_threads()
  # One watch over every search of the fit, the folds' included; the fit
  # that starts it gives the warning.
  if (is.null(watch)) {
    watch <- new_watch(time_limit, progress)
    on.exit(if (watch$timed_out) time_limit_warning(watch))
  }
  resp <- prepare_response(y, prior, loss, yname)
  nobs <- nrow(resp$y)
  if (nobs < 1L) stop("there are no observations", call. = FALSE)
  if (is.null(names(x)) || any(!nzchar(names(x))))
    stop("every predictor needs a name", call. = FALSE)
  codings <- Map(code_predictor, x, names(x))
  if (any(lengths(lapply(codings, `[[`, "codes")) != nobs))
    stop("the predictors 'x' and the response 'y' differ in their number of observations",
         call. = FALSE)
  control$minnodesize <- check_whole(minnodesize, "minnodesize", 1L, nobs)
  control <- record_shape(control, nobs)
  codes <- vapply(codings, function(cp) as.double(cp$codes), double(nobs))
  dim(codes) <- c(nobs, length(codings))
  predtypes <- vapply(codings, `[[`, 0L, "predtype")

  search <- function(algotype, maxdepth = control$depth, maxsize = control$maxsize,
                     boundh = control$boundh, ntrees = control$ntrees,
                     ntreevalues = control$ntreevalues, predtype = predtypes) {
    args <- list(y = resp$y, x = codes, predtype = predtype, measure = resp$measure,
                 maxsize = if (is.null(maxsize)) 0L else maxsize, maxdepth = maxdepth,
                 minnodesize = control$minnodesize, minh = control$minh,
                 algotype = bitwOr(bitwOr(algotype, 64L), thread_bits(threads)),
                 boundh = if (is.null(boundh)) .Machine$double.xmax else boundh,
                 prior = unlist(resp$prior), loss = unlist(resp$loss),
                 ntrees = ntrees, ntreevalues = ntreevalues)
    # The cluster shares out the root of the depth searches the library
    # cuts into chunks (three split levels or more); any other runs here.
    if (!is.null(cluster) && is.null(maxsize) && bitwAnd(algotype, 8L) == 0L && maxdepth >= 4L)
      return(cluster_search(cluster, args))
    do.call(run_search, c(args, list(watch = watch)))
  }
  make <- function(block, risk, limits = control) {
    fit <- new_dulmet(block, risk, codings, resp, x, y, limits, terms, call)
    stopped_early(fit, watch)
  }
  # The single-tree size searches let the root take the best split tree
  # below boundh even when it is worse than the root alone; without a
  # bound of the user's, a tree is only kept if it respects minnodesize.
  root_alone_if_penalised <- function(fit) {
    leaves <- fit$frame$var == 0L
    if (!is.null(control$boundh) || base::all(fit$frame$n[leaves] >= control$minnodesize))
      return(fit)
    root <- search(1L, maxdepth = 1L, maxsize = NULL, boundh = NULL, ntreevalues = 5L)
    make(matrix(root$trees[, , 1L], ncol = 5L), root$risks[1L])
  }

  size_mode <- !is.null(control$maxsize)
  root <- list(seq_len(nobs))
  root_risk <- node_leaf_risk(root, resp, node_stats(root, resp))
  steps <- size_steps(search, control, predtypes, resp)
  shrink <- smallest && is.null(control$boundh)
  stopped <- function() watch$timed_out
  # The folds refit the path under the same watch; once the time limit
  # struck, their trees say nothing of the limits and the path keeps none.
  cross_validate_within <- function(path) {
    if (!stopped())
      path <- cross_validate(path, folds_asked, x, y, resp, function(rows)
        fit_tree(lapply(x, subset_rows, rows), subset_rows(y, rows), yname, NULL, NULL,
                 maxdepth, maxsize, minnodesize, minh, prior, loss, all, sorted, bb, boundh,
                 smallest, 0, watch = watch, threads = threads), stopped)
    if (stopped())
      warning("the time limit struck before the cross-validation was done: the path has no cross-validated risks",
              call. = FALSE)
    path
  }
  if (control$all) {
    out <- search(1L + 4L)
    stopped_search <- watch$timed_out
    found <- lapply(seq_len(control$ntrees), function(k)
      list(block = matrix(out$trees[, , k], ncol = 5L), risk = out$risks[k]))
    if (shrink && !stopped_search) found <- if (size_mode) smallest_size_path(found, root_risk) else
      smallest_depth_path(found, root_risk, steps$leaves_of, steps$risks, steps$tree, stopped,
                          steps$reach)
    # Tree k answers the request with limit k.
    trees <- lapply(seq_len(control$ntrees), function(k) {
      limits <- control
      if (size_mode) limits$maxsize <- k else limits$maxdepth <- k
      if (stopped_search) return(tryCatch(make(found[[k]]$block, found[[k]]$risk, limits),
                                          error = function(e) NULL))
      make(found[[k]]$block, found[[k]]$risk, limits)
    })
    if (stopped_search) trees <- fill_unfinished(trees, control, size_mode)
    # Limits beyond the depth the rows allow answer with its tree.
    if (!size_mode) for (k in seq_len(control$maxdepth)[-seq_len(control$ntrees)]) {
      trees[[k]] <- trees[[control$ntrees]]
      trees[[k]]$control$maxdepth <- k
    }
    path <- new_path(trees, if (size_mode) "size" else "depth", call)
    if (!is.null(folds_asked)) path <- cross_validate_within(path)
    return(not_proven_if_stopped(path, watch))
  }
  smaller <- function(fit) {
    if (!shrink || watch$timed_out) return(fit)
    found <- smallest_found(list(block = fit$block, risk = fit$risk), root_risk,
                            steps$leaves_of, steps$risks, steps$tree, stopped = stopped,
                            reach = steps$reach)
    if (identical(found$block, fit$block)) fit else make(found$block, found$risk)
  }
  if (control$bb) {
    # Branch and bound reports the risk alone. Its tree comes from the
    # tree-recording search, started just above that risk so that it
    # prunes as well; the first tree of that risk is the same either way.
    bound <- search(2L, ntreevalues = 5L)$risks[1L]
    start <- bound + abs(bound) * 4 * .Machine$double.eps + .Machine$double.xmin
    if (!is.null(control$boundh)) start <- min(start, control$boundh)
    out <- search(1L, boundh = start)
    if (!watch$timed_out && !isTRUE(all.equal(out$risks[1L], bound, tolerance = 1e-12)))
      warning(sprintf("branch and bound found risk %.17g, the recorded tree has %.17g",
                      bound, out$risks[1L]), call. = FALSE)
    return(not_proven_if_stopped(smaller(root_alone_if_penalised(
      make(matrix(out$trees[, , 1L], ncol = 5L), out$risks[1L]))), watch))
  }
  out <- search(1L + if (control$sorted) 8L else 0L)
  fit <- make(matrix(out$trees[, , 1L], ncol = 5L), out$risks[1L])
  if (size_mode) fit <- root_alone_if_penalised(fit)
  not_proven_if_stopped(smaller(fit), watch)
}

# A tree of a search the time limit stopped is the best found so far: its
# risk is that of its leaves (a stopped size search reports its bound).
stopped_early <- function(fit, watch) {
  fit$optimal <- !watch$timed_out
  if (watch$timed_out) fit$risk <- sum(fit$frame$risk[fit$frame$var == 0L])
  fit
}

# A fit the time limit stopped anywhere, in its own searches, the
# smallest-tree steps or the folds, is not proven optimal as a whole.
not_proven_if_stopped <- function(fit, watch) {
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
                 response = resp[names(resp) != "y"], y = y, x = x,
                 predictors = predictors, control = control, nobs = nrow(resp$y),
                 node_risk = node_risk,
                 variable.importance = importance(frame, node_risk, names(codings)),
                 block = block),
            class = "dulmet")
}
