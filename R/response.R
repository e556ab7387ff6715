# The response as the library wants it: values for regression, class codes
# 1..K for classification, and for the expected risk one prior vector and
# one loss matrix per response column.

# A list of response columns, each numeric or a factor.
response_columns <- function(y, yname) {
  if (is.data.frame(y)) {
    cols <- as.list(y)
  } else if (is.matrix(y)) {
    if (!is.numeric(y)) stop(sprintf("a matrix response '%s' must be numeric", yname), call. = FALSE)
    cols <- lapply(seq_len(ncol(y)), function(k) y[, k])
    names(cols) <- if (is.null(colnames(y))) paste0("y", seq_len(ncol(y))) else colnames(y)
  } else {
    cols <- list(y)
  }
  if (!length(cols)) stop(sprintf("the response '%s' has no columns", yname), call. = FALSE)
  if (is.null(names(cols))) names(cols) <- paste0("y", seq_along(cols))
  cols <- lapply(cols, function(v) if (is.character(v) || is.logical(v)) factor(v) else v)
  kinds <- vapply(cols, function(v) {
    if (is.factor(v)) "factor"
    else if (is.numeric(v) && is.null(dim(v))) "numeric"
    else "other"
  }, "")
  if (any(kinds == "other"))
    stop(sprintf("the response '%s' must be numeric or a factor (or columns of one of them)",
                 yname), call. = FALSE)
  if (length(unique(kinds)) > 1L)
    stop(sprintf("the response columns of '%s' must be all numeric or all factors", yname),
         call. = FALSE)
  if (any(vapply(cols, anyNA, NA)))
    stop(sprintf("the response '%s' has missing values", yname), call. = FALSE)
  cols
}

prepare_response <- function(y, prior, loss, yname) {
  cols <- response_columns(y, yname)
  n <- length(cols[[1L]])
  if (any(lengths(cols) != n))
    stop(sprintf("the response columns of '%s' differ in length", yname), call. = FALSE)
  if (!is.factor(cols[[1L]])) {
    if (!is.null(prior) || !is.null(loss))
      stop("'prior' and 'loss' need a factor response", call. = FALSE)
    y <- vapply(cols, as.double, double(n))
    dim(y) <- c(n, length(cols))
    if (any(!is.finite(y)))
      stop(sprintf("the response '%s' has non-finite values", yname), call. = FALSE)
    return(c(list(kind = "regression", measure = 0L, y = y, names = names(cols)),
             centred_response(y)))
  }
  expected <- !is.null(prior) || !is.null(loss)
  levels_used <- lapply(names(cols), function(nm) {
    v <- cols[[nm]]
    present <- tabulate(as.integer(v), nlevels(v)) > 0L
    # The expected risk weighs each class by its prior over its count, so a
    # class without observations has no defined risk.
    if (expected && !all(present))
      stop(sprintf("class '%s' of the response '%s' has no observations; with 'prior' or 'loss' every class must occur (drop unused levels with droplevels())",
                   levels(v)[!present][1L], if (length(cols) > 1L) nm else yname),
           call. = FALSE)
    levels(v)[present]
  })
  names(levels_used) <- names(cols)
  # A class's code is its place among the levels that occur, read from the
  # factor's own integer codes.
  codes <- vapply(names(cols), function(nm) {
    v <- cols[[nm]]
    place <- match(levels(v), levels_used[[nm]])
    as.double(place[as.integer(v)])
  }, double(n))
  dim(codes) <- c(n, length(cols))
  K <- max(lengths(levels_used))
  out <- list(kind = "classification", measure = 1L, y = codes, search_y = codes, value_unit = 1,
              names = names(cols),
              levels = levels_used, all_levels = lapply(cols, levels), K = K)
  if (!expected) return(out)
  if (any(lengths(levels_used) != K))
    stop("with 'prior' or 'loss' every response column must have the same number of classes",
         call. = FALSE)
  counts <- lapply(seq_along(cols), function(k) tabulate(codes[, k], K))
  priors <- per_column(prior, "prior", length(cols))
  losses <- per_column(loss, "loss", length(cols))
  priors <- lapply(seq_along(cols), function(k)
    check_prior(priors[[k]], levels_used[[k]], counts[[k]]))
  losses <- lapply(seq_along(cols), function(k)
    check_loss(losses[[k]], levels_used[[k]]))
  out$measure <- 3L
  out$prior <- priors
  out$loss <- losses
  out$classfreq <- counts
  out
}

# The values the library sums squares of: each column less one of its own
# values near its middle, all divided by one power of two that brings the
# largest to [1, 2). The library sums squares in one pass (sum of squares
# less the square of the sum over n), which loses the digits a common
# offset takes and overflows for values near the double range; a centred,
# scaled response keeps both in hand. A value of the column is the centre
# so that a response and the same response plus an offset give the same
# centred values whenever both are exact; the power of two keeps every
# value's bits. Risks come back multiplied twice by value_unit, exactly.
centred_response <- function(y) {
  middle <- (nrow(y) + 1L) %/% 2L
  centre <- apply(y, 2L, function(v) sort(v, partial = middle)[middle])
  centred <- sweep(y, 2L, centre)
  # A difference beyond the double range is twice one within it.
  halved <- !all(is.finite(centred))
  if (halved) centred <- sweep(y / 2, 2L, centre / 2)
  largest <- max(abs(centred))
  unit <- if (largest > 0) 2^floor(log2(largest)) else 1
  list(search_y = centred / unit, value_unit = if (halved) 2 * unit else unit)
}

# One entry per response column: a list of them, or a single one for all.
per_column <- function(v, name, ncols) {
  if (is.list(v) && !is.data.frame(v)) {
    if (length(v) != ncols)
      stop(sprintf("'%s' as a list needs one entry per response column (%d)", name, ncols),
           call. = FALSE)
    return(v)
  }
  rep(list(v), ncols)
}

check_prior <- function(prior, levels, counts) {
  K <- length(levels)
  if (is.null(prior)) return(counts / sum(counts))
  if (!is.numeric(prior) || length(prior) != K)
    stop(sprintf("'prior' must be a numeric vector with one value per class (%d)", K),
         call. = FALSE)
  if (!is.null(names(prior))) {
    if (!setequal(names(prior), levels))
      stop("the names of 'prior' must be the classes of the response", call. = FALSE)
    prior <- prior[levels]
  }
  if (any(!is.finite(prior)) || any(prior <= 0))
    stop("'prior' must be positive and finite", call. = FALSE)
  unname(as.double(prior) / sum(prior))
}

check_loss <- function(loss, levels) {
  K <- length(levels)
  if (is.null(loss)) return(1 - diag(K))
  if (!is.numeric(loss) || !is.matrix(loss) || any(dim(loss) != K))
    stop(sprintf("'loss' must be a %d x %d numeric matrix (rows: true class, columns: assigned class)",
                 K, K), call. = FALSE)
  dn <- dimnames(loss)
  if (!is.null(dn[[1L]]) && !is.null(dn[[2L]])) {
    if (!setequal(dn[[1L]], levels) || !setequal(dn[[2L]], levels))
      stop("the row and column names of 'loss' must be the classes of the response",
           call. = FALSE)
    loss <- loss[levels, levels]
  }
  if (any(!is.finite(loss)) || any(loss < 0))
    stop("'loss' must have finite, non-negative entries", call. = FALSE)
  matrix(as.double(loss), K, K, dimnames = list(levels, levels))
}
