# The one call into the compiled library, and the error its status codes
# raise (their meanings are in constants.R).

# Risk of a leaf with fewer than `minnodesize` objects: the single-precision
# value nearest to 2e20, as the library widens it.
penalty_risk <- 2.0000000400817547e20

status_error <- function(status) {
  what <- status_meaning[as.character(status)]
  if (is.na(what)) what <- "unknown status"
  stop(sprintf("the Dulmet library did not complete the search (status %d: %s)",
               status, what), call. = FALSE)
}

# Runs one search. `y` is the nobs x ndep response (values or class codes),
# `x` the nobs x npred predictor codes. Returns the risks and the tree
# blocks as an nnodes x 5 x ntrees array, risks multiplied twice by
# `value_unit`, the power of two the response was divided by. A `watch`
# (new_watch()) limits the time and shows progress; a search it stopped
# before any tree was complete answers with the root alone. A chunk of the
# root (algotype bits 16-29) that the library refuses, or that the watch's
# stop file stopped, answers with its status alone (117 or 122), as does a
# request for the fewest leaves that the library does not serve (118).
run_search <- function(y, x, predtype, measure, maxsize, maxdepth, minnodesize, minh,
                       algotype, boundh, prior, loss, ntrees, ntreevalues, value_unit = 1,
                       watch = NULL) {
  nobs <- nrow(y)
  nnodes <- ntreevalues %/% 5L
  # Measures without priors never read them; .Fortran still wants a vector.
  if (!length(prior)) prior <- 0
  if (!length(loss)) loss <- 0
  # .Fortran copies every argument; a double matrix goes in as it is rather
  # than through a second, attribute-free copy.
  searched <- watched(watch, .Fortran(mainfunction,
            y = as_doubles(y),
            x = as_doubles(x),
            measurecode = as.integer(measure),
            maxsize = as.integer(maxsize),
            maxdepth = as.integer(maxdepth),
            minnodesize = as.integer(minnodesize),
            minh = as.double(minh),
            algotype = as.integer(algotype),
            boundh = as.double(boundh),
            lookaheaddepth = 0L,
            prior = as.double(prior),
            lossm = as.double(loss),
            nobs = as.integer(nobs),
            ndep = as.integer(ncol(y)),
            spare = 0L,
            npred = as.integer(ncol(x)),
            trees = double(nnodes * 5 * ntrees),
            risks = double(ntrees),
            risk = 0,
            tree = double(nnodes * 5),
            ntreevalues = as.integer(ntreevalues),
            ntrees = as.integer(ntrees),
            status = 0L,
            nnodes = as.integer(nnodes),
            predtype = as.integer(predtype)))
  out <- searched$value
  if (out$status %in% c(reject_undivided_chunks, reject_fewest_leaves))
    return(list(status = out$status))
  if (identical(searched$stopped, "caller")) return(list(status = stop_aborted))
  if (out$status == stop_aborted && searched$stopped == "time")
    return(root_alone(y, x, predtype, measure, minnodesize, minh, prior, loss, ntrees, nnodes,
                      value_unit))
  if (out$status != status_completed) status_error(out$status)
  # The record takes its shape in place: once no list holds it, no copy
  # of it is made here.
  searched$value <- NULL
  trees <- out$trees
  out$trees <- NULL
  # The single best tree, as large as one tree of the record, is not read.
  out$tree <- NULL
  risks <- out$risks
  dim(trees) <- c(nnodes, 5L, ntrees)
  if (value_unit != 1) {
    risks <- risks * value_unit * value_unit
    trees[, 5L, ] <- trees[, 5L, ] * value_unit * value_unit
  }
  list(status = out$status, risks = risks, trees = trees)
}

# Tree k of a search's record as its nnodes x 5 block, with its risk. The
# one tree of a single-tree record is the record itself, reshaped in place:
# given the search's answer straight from the call, no copy is made.
record_tree <- function(out, k = 1L) {
  if (dim(out$trees)[3L] == 1L) {
    block <- out$trees
    out$trees <- NULL
  } else {
    block <- out$trees[, , k, drop = FALSE]
  }
  dim(block) <- dim(block)[1:2]
  list(block = block, risk = out$risks[k])
}

as_doubles <- function(v) if (is.double(v)) v else as.double(v)

# Every tree of a request as the root alone, with its leaf risk.
root_alone <- function(y, x, predtype, measure, minnodesize, minh, prior, loss, ntrees,
                       nnodes, value_unit = 1) {
  root <- run_search(y, x, predtype, measure, maxsize = 0L, maxdepth = 1L,
                     minnodesize = minnodesize, minh = minh, algotype = type_tree,
                     boundh = .Machine$double.xmax, prior = prior, loss = loss, ntrees = 1L,
                     ntreevalues = 5L, value_unit = value_unit)
  trees <- array(-1, c(nnodes, 5L, ntrees))
  trees[1L, , ] <- root$trees[1L, , 1L]
  list(risks = rep(root$risks[1L], ntrees), trees = trees)
}
