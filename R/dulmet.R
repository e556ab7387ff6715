# Fitting: the formula and the matrix interfaces, the checks of every
# argument, the choice of search and the object returned.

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
  fit <- fit_tree(x, y, yname = deparse1(formula[[2L]]), terms = attr(mf, "terms"),
                  call = match.call(), maxdepth = maxdepth, maxsize = maxsize,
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
  fit <- fit_tree(x, y, yname = "y", terms = NULL, call = match.call(), maxdepth = maxdepth, maxsize = maxsize,
                  minnodesize = minnodesize, minh = minh, prior = prior, loss = loss, all = all,
                  sorted = sorted, bb = bb, boundh = boundh, smallest = smallest, xval = xval,
                  time_limit = time_limit, progress = progress,
                  threads = threads, cluster = cluster)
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
  own_watch <- is.null(watch)
  if (own_watch) {
    watch <- new_watch(time_limit, progress)
    on.exit({
      bar_done(watch$bar)
      if (watch$timed_out) time_limit_warning(watch)
    })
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
    args <- list(y = resp$search_y, x = codes, predtype = predtype, measure = resp$measure,
                 maxsize = if (is.null(maxsize)) 0L else maxsize, maxdepth = maxdepth,
                 minnodesize = control$minnodesize, minh = control$minh,
                 algotype = bitwOr(bitwOr(algotype, counter_free_bit), thread_bits(threads)),
                 boundh = if (is.null(boundh)) .Machine$double.xmax else
                   min(boundh / resp$value_unit / resp$value_unit, .Machine$double.xmax),
                 prior = unlist(resp$prior), loss = unlist(resp$loss),
                 ntrees = ntrees, ntreevalues = ntreevalues, value_unit = resp$value_unit)
    # The cluster shares out the root of the searches the library divides
    # (it says which); any other runs here.
    if (!is.null(cluster)) {
      shared <- cluster_search(cluster, args, watch)
      if (!is.null(shared)) return(shared)
    }
    do.call(run_search, c(args, list(watch = watch)))
  }
  make <- function(block, risk, limits = control) {
    fit <- new_dulmet(block, risk, codings, resp, x, y, limits, terms, call)
    not_proven_if_risk_invalid(stopped_early(fit, watch))
  }
  # The single-tree size searches let the root take the best split tree
  # below boundh even when it is worse than the root alone; without a
  # bound of the user's, a tree is only kept if it respects minnodesize.
  root_alone_if_penalised <- function(fit) {
    leaves <- fit$frame$var == 0L
    if (!is.null(control$boundh) || base::all(fit$frame$n[leaves] >= control$minnodesize))
      return(fit)
    root <- search(type_tree, maxdepth = 1L, maxsize = NULL, boundh = NULL, ntreevalues = 5L)
    make(matrix(root$trees[, , 1L], ncol = 5L), root$risks[1L])
  }

  size_mode <- !is.null(control$maxsize)
  root <- list(seq_len(nobs))
  # The root's risk sets the tolerance of equal risks; where it exceeds
  # the double range the trees' risks may not.
  root_risk <- min(node_leaf_risk(root, resp, node_stats(root, resp)), .Machine$double.xmax)
  steps <- size_steps(search, control, predtypes, resp)
  shrink <- smallest && is.null(control$boundh)
  # The depth search that counts leaves is the first tree and the smallest.
  one_search <- shrink && fewest_leaves_asked(resp, control)
  if (own_watch) bar_plan(watch$bar, shrink && !one_search, folds_asked)
  stopped <- function() watch$timed_out
  # The folds refit the path under the same watch; once the time limit
  # struck, their trees say nothing of the limits and the path keeps none.
  cross_validate_within <- function(path) {
    if (!stopped())
      path <- cross_validate(path, folds_asked, x, y, resp, function(rows) {
        bar_next_fold(watch$bar)
        fit_tree(lapply(x, subset_rows, rows), subset_rows(y, rows), yname, NULL, NULL,
                 maxdepth, maxsize, minnodesize, minh, prior, loss, all, sorted, bb, boundh,
                 smallest, 0, watch = watch, threads = threads)
      }, stopped)
    if (stopped())
      warning("the time limit struck before the cross-validation was done: the path has no cross-validated risks",
              call. = FALSE)
    path
  }
  if (control$all) {
    out <- search(bitwOr(type_tree, every_limit_bit))
    stopped_search <- watch$timed_out
    found <- lapply(seq_len(control$ntrees), function(k) record_tree(out, k))
    out <- NULL
    # Risks beyond the double range compare equal: no smaller tree is proven.
    finite <- base::all(is.finite(vapply(found, `[[`, 0, "risk")))
    if (shrink && !stopped_search && finite) bar_enter(watch$bar, "smallest tree")
    if (shrink && !stopped_search && finite) found <- if (size_mode) smallest_size_path(found, root_risk) else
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
    force(fit)
    if (!shrink || watch$timed_out || !is.finite(fit$risk)) return(fit)
    bar_enter(watch$bar, "smallest tree")
    if (size_mode && fewest_leaves_within_size(resp, control)) {
      known <- fewest_within(fit)
      if (!is.null(known)) return(known)
    }
    found <- smallest_found(list(block = fit$block, risk = fit$risk), root_risk,
                            steps$leaves_of, steps$risks, steps$tree, stopped = stopped,
                            reach = steps$reach)
    if (identical(found$block, fit$block)) fit else make(found$block, found$risk)
  }
  # A size request's smallest tree from the depth search that counts
  # leaves, at the depth that many leaves allow (see R/smallest.R); NULL
  # where that search does not answer it.
  fewest_within <- function(fit) {
    depth <- min(control$depth, control$maxsize)
    out <- search(1L + fewest_leaves_bit, maxdepth = depth, maxsize = NULL, boundh = NULL,
                  ntrees = 1L, ntreevalues = as.integer(5L * (2L^depth - 1L)))
    if (!identical(out$status, 45L)) return(NULL)
    tree <- record_tree(out)
    leaves <- steps$leaves_of(tree$block)
    if (leaves > control$maxsize || !identical(tree$risk, fit$risk)) return(NULL)
    if (steps$leaves_of(fit$block) == leaves) fit else make(tree$block, tree$risk)
  }
  if (control$bb) {
    # Branch and bound reports the risk alone. Its tree comes from the
    # tree-recording search, started just above that risk so that it
    # prunes as well; the first tree of that risk is the same either way.
    bound <- search(type_branch_and_bound, ntreevalues = 5L)$risks[1L]
    start <- bound + abs(bound) * 4 * .Machine$double.eps + .Machine$double.xmin
    if (!is.null(control$boundh)) start <- min(start, control$boundh)
    found <- record_tree(search(type_tree, boundh = start))
    if (!watch$timed_out && !isTRUE(all.equal(found$risk, bound, tolerance = 1e-12)))
      warning(sprintf("branch and bound found risk %.17g, the recorded tree has %.17g",
                      bound, found$risk), call. = FALSE)
    return(not_proven_if_stopped(smaller(root_alone_if_penalised(
      make(found$block, found$risk))), watch))
  }
  if (one_search) {
    out <- search(bitwOr(type_tree, fewest_leaves_bit))
    if (!identical(out$status, reject_fewest_leaves)) {
      found <- record_tree(out)
      return(not_proven_if_stopped(make(found$block, found$risk), watch))
    }
  }
  found <- record_tree(search(bitwOr(type_tree, if (control$sorted) sorted_bit else 0L)))
  fit <- make(found$block, found$risk)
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
