# A fit's job: the request checked once, the response and predictors
# coded, and the library call and tree maker every search step shares.

# The options of a fit, as dulmet() and dulmet_fit() take them.
fit_options <- function(maxdepth = NULL, maxsize = NULL, minnodesize = 1, minh = 0,
                        prior = NULL, loss = NULL, all = FALSE, sorted = FALSE, bb = FALSE,
                        boundh = NULL, smallest = TRUE, xval = 0, time_limit = NULL,
                        progress = FALSE, threads = NULL, cluster = NULL) {
  as.list(environment())
}

# Fits the tree (or the path) `options` ask for. A fold's refit passes the
# watch of the fit it belongs to; the fit that starts the watch gives the
# time limit's warning.
fit_tree <- function(x, y, yname, terms = NULL, call = NULL, options = fit_options(),
                     watch = NULL) {
  request <- check_request_options(options)
  own_watch <- is.null(watch)
  if (own_watch) {
    watch <- new_watch(options$time_limit, options$progress)
    on.exit({
      bar_done(watch$bar)
      if (watch$timed_out) time_limit_warning(watch)
    })
  }
  job <- new_job(x, y, yname, terms, call, options, request, watch)
  plan <- fit_plan(job)
  if (own_watch) bar_plan(watch$bar, "smallest tree" %in% names(plan), job$folds)
  run_plan(plan, job)
}

# The options that need no data, checked: the limits, the smallest-tree
# switch, the folds, the cluster and the threads.
check_request_options <- function(options) {
  control <- check_control(options$maxdepth, options$maxsize, options$minnodesize, options$minh,
                           options$all, options$sorted, options$bb, options$boundh)
  smallest <- check_flag(options$smallest, "smallest")
  folds <- check_xval(options$xval, options$all)
  cluster <- check_cluster(options$cluster)
  # On a cluster each worker runs one thread unless asked for more.
  threads <- if (!is.null(options$threads)) check_threads(options$threads) else
    if (!is.null(cluster)) 1L else default_threads()
  list(control = control, smallest = smallest, folds = folds, cluster = cluster,
       threads = threads)
}

# The coded data and the completed limits of one fit.
new_job <- function(x, y, yname, terms, call, options, request, watch) {
  resp <- prepare_response(y, options$prior, options$loss, yname)
  nobs <- nrow(resp$y)
  if (nobs < 1L) stop("there are no observations", call. = FALSE)
  if (is.null(names(x)) || any(!nzchar(names(x))))
    stop("every predictor needs a name", call. = FALSE)
  codings <- Map(code_predictor, x, names(x))
  if (any(lengths(lapply(codings, `[[`, "codes")) != nobs))
    stop("the predictors 'x' and the response 'y' differ in their number of observations",
         call. = FALSE)
  control <- request$control
  control$minnodesize <- check_whole(options$minnodesize, "minnodesize", 1L, nobs)
  request$control <- record_shape(control, nobs)
  codes <- as.double(unlist(lapply(codings, `[[`, "codes"), use.names = FALSE))
  dim(codes) <- c(nobs, length(codings))
  c(request, list(
    x = x, y = y, yname = yname, terms = terms, call = call, options = options, resp = resp,
    codings = codings, codes = codes, predtypes = vapply(codings, `[[`, 0L, "predtype"),
    watch = watch))
}

# The root's risk, which sets the tolerance of equal risks for the steps
# that compare trees' risks; where it exceeds the double range the trees'
# risks may not. Found when such a step asks, as most fits take none.
job_root_risk <- function(job) {
  root <- list(seq_len(nrow(job$resp$y)))
  min(node_leaf_risk(root, job$resp, node_stats(root, job$resp)), .Machine$double.xmax)
}

# One library search of the job's data; the limits default to the job's.
job_search <- function(job, algotype, maxdepth = job$control$depth,
                       maxsize = job$control$maxsize, boundh = job$control$boundh,
                       ntrees = job$control$ntrees, ntreevalues = job$control$ntreevalues,
                       predtype = job$predtypes) {
  resp <- job$resp
  args <- list(y = resp$search_y, x = job$codes, predtype = predtype, measure = resp$measure,
               maxsize = if (is.null(maxsize)) 0L else maxsize, maxdepth = maxdepth,
               minnodesize = job$control$minnodesize, minh = job$control$minh,
               algotype = bitwOr(bitwOr(algotype, counter_free_bit), thread_bits(job$threads)),
               boundh = if (is.null(boundh)) .Machine$double.xmax else
                 min(boundh / resp$value_unit / resp$value_unit, .Machine$double.xmax),
               prior = unlist(resp$prior), loss = unlist(resp$loss),
               ntrees = ntrees, ntreevalues = ntreevalues, value_unit = resp$value_unit)
  # The cluster shares out the root of the searches the library divides
  # (it says which); any other runs here.
  if (!is.null(job$cluster)) {
    shared <- cluster_search(job$cluster, args, job$watch)
    if (!is.null(shared)) return(shared)
  }
  do.call(run_search, c(args, list(watch = job$watch)))
}

# The fit of a block the job's searches returned.
job_fit <- function(job, block, risk, limits = job$control) {
  fit <- new_dulmet(block, risk, job$codings, job$resp, job$x, job$y, limits, job$terms,
                    job$call)
  not_proven_if_risk_invalid(stopped_early(fit, job$watch))
}

job_stopped <- function(job) job$watch$timed_out
