# Cross-validated risk along a path of limits: each fold's objects are
# predicted by the path fitted without them, and every object adds its
# loss under the fit's measure, so the cross-validated risk is on the scale
# of the training risk.

check_xval <- function(xval, all) {
  if (is.null(xval) || (length(xval) == 1L && is.numeric(xval) && !is.na(xval) && xval == 0))
    return(NULL)
  if (!all)
    stop("'xval' chooses a limit along a path of trees: use it with all = TRUE", call. = FALSE)
  if (length(xval) == 1L &&
      (!is.numeric(xval) || !is.finite(xval) || xval != round(xval) || xval < 2))
    stop("'xval' must be 0, a number of folds of at least 2, or a fold for every observation",
         call. = FALSE)
  xval
}

# Folds stratified by the class of the first response column, or at
# random for regression, drawn from R's random numbers; or the user's own.
make_folds <- function(xval, resp) {
  n <- nrow(resp$y)
  if (length(xval) > 1L) {
    if (length(xval) != n || anyNA(xval))
      stop(sprintf("'xval' as folds needs one fold for each of the %d observations used", n),
           call. = FALSE)
    folds <- as.integer(factor(xval))
    if (max(folds) < 2L) stop("'xval' as folds needs at least two folds", call. = FALSE)
    return(folds)
  }
  k <- as.integer(xval)
  if (k > n) stop(sprintf("'xval' = %d asks for more folds than the %d observations", k, n),
                  call. = FALSE)
  folds <- integer(n)
  if (resp$kind == "classification") {
    # Objects in class order, shuffled within each class, dealt to the
    # folds in turn: every fold gets its share of every class.
    folds[order(resp$y[, 1L], stats::runif(n))] <- rep_len(seq_len(k), n)
  } else {
    folds <- sample(rep_len(seq_len(k), n))
  }
  folds
}

# Loss of every object of `rows` under `tree`, by the measure of the full
# fit `resp`: squared error, misclassification, or the loss of the
# assigned class weighted by prior(c) / N(c) of the full data.
object_losses <- function(tree, newdata, resp, rows) {
  at <- route_new(tree, newdata, strict = FALSE)
  if (resp$kind == "regression") {
    fitted <- tree$stats$means[at, , drop = FALSE]
    return(rowSums((resp$y[rows, , drop = FALSE] - fitted)^2))
  }
  total <- double(length(rows))
  for (col in seq_along(resp$names)) {
    pred <- tree$response$levels[[col]][tree$stats$class[[col]][at]]
    truth <- resp$y[rows, col]
    assigned <- match(pred, resp$levels[[col]])
    total <- total + if (resp$measure == 3L) {
      resp$loss[[col]][cbind(truth, assigned)] * resp$prior[[col]][truth] /
        resp$classfreq[[col]][truth]
    } else {
      as.double(assigned != truth)
    }
  }
  total
}

# `refit(rows)` fits the path on those rows alone. Once `stopped()` (a
# time limit struck), a fold's path is not its optimal one and the path
# comes back without cross-validated risks.
cross_validate <- function(path, xval, x, y, resp, refit, stopped = function() FALSE) {
  folds <- make_folds(xval, resp)
  losses <- matrix(NA_real_, length(folds), length(path))
  for (f in sort(unique(folds))) {
    test <- which(folds == f)
    fold_path <- tryCatch(refit(which(folds != f)), error = function(e) {
      if (stopped()) return(NULL)
      stop(sprintf("cross-validation fold %d: %s", f, conditionMessage(e)), call. = FALSE)
    })
    if (stopped()) return(path)
    newdata <- as.data.frame(lapply(x, subset_rows, test), optional = TRUE,
                             stringsAsFactors = FALSE)
    for (k in seq_along(path))
      losses[test, k] <- object_losses(fold_path[[k]], newdata, resp, test)
  }
  n <- length(folds)
  attr(path, "cv") <- data.frame(xrisk = colSums(losses),
                                 xse = sqrt(n) * apply(losses, 2L, stats::sd))
  attr(path, "folds") <- folds
  path
}
