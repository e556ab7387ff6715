# fitted(), residuals(), deviance() and nobs() of a fitted tree. Rows that
# an na.exclude dropped come back as NA.

fitted.dulmet <- function(object, ...) {
  stats::napredict(object$na.action, leaf_values(object, object$where, "vector"))
}

# Response residuals y - fitted for regression; for classification the
# misclassified indicator ("response") or one minus the leaf's probability
# of the object's own class ("prob"), one column per response column.
residuals.dulmet <- function(object, type = c("response", "prob"), ...) {
  type <- match.arg(type)
  resp <- object$response
  at <- object$where
  if (resp$kind == "regression") {
    if (type != "response")
      stop("type = \"prob\" needs a classification tree", call. = FALSE)
    y <- as.matrix(object$y)
    out <- y - object$stats$means[at, , drop = FALSE]
    out <- if (ncol(out) == 1L) out[, 1L] else out
  } else {
    y <- if (is.data.frame(object$y)) object$y else list(object$y)
    out <- vapply(seq_along(resp$names), function(col) {
      truth <- match(as.character(y[[col]]), resp$levels[[col]])
      if (type == "response") {
        as.double(object$stats$class[[col]][at] != truth)
      } else {
        1 - object$stats$probs[[col]][cbind(at, truth)]
      }
    }, double(length(at)))
    dim(out) <- c(length(at), length(resp$names))
    colnames(out) <- resp$names
    if (ncol(out) == 1L) out <- out[, 1L]
  }
  stats::naresid(object$na.action, out)
}

# The risk of the tree on its training data, by its measure: the sum of
# squared errors for regression.
deviance.dulmet <- function(object, ...) object$risk

nobs.dulmet <- function(object, ...) object$nobs
