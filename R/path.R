# The trees of every depth or size limit, from one search with all = TRUE:
# a list of fitted trees, element k for limit k, with the cross-validated
# risks when xval asked for them.

new_path <- function(trees, limit, call) {
  names(trees) <- seq_along(trees)
  structure(trees, limit = limit, call = call, class = "dulmet_path")
}

path_table <- function(x) {
  tab <- data.frame(limit = as.integer(names(x)),
                    risk = vapply(x, `[[`, 0, "risk"),
                    leaves = vapply(x, function(t) sum(t$frame$var == 0L), 0L),
                    depth = vapply(x, function(t) max(t$frame$depth), 0L),
                    row.names = NULL)
  cv <- attr(x, "cv")
  if (!is.null(cv)) tab <- cbind(tab[1:2], cv, tab[3:4])
  tab
}

# The limit a path answers with: with cross-validated risks the smallest
# limit within one standard error of the least ("1se") or the limit of
# the least ("min"); without them the smallest limit that reaches the
# least training risk. `limit` picks one outright.
path_limit <- function(path, rule = c("1se", "min"), limit = NULL) {
  if (!is.null(limit)) {
    if (!is.numeric(limit) || length(limit) != 1L || !(limit %in% seq_along(path)))
      stop(sprintf("'limit' must be one of the limits of the path, 1 to %d", length(path)),
           call. = FALSE)
    return(as.integer(limit))
  }
  rule <- match.arg(rule)
  cv <- attr(path, "cv")
  if (is.null(cv)) {
    risks <- vapply(path, `[[`, 0, "risk")
    return(which(risks <= min(risks) + risk_tolerance * abs(risks[1L]))[1L])
  }
  best <- which.min(cv$xrisk)
  if (rule == "min") return(best)
  which(cv$xrisk <= cv$xrisk[best] + cv$xse[best])[1L]
}

dulmet_select <- function(path, rule = c("1se", "min"), limit = NULL) {
  if (!inherits(path, "dulmet_path"))
    stop("'path' must come from dulmet(..., all = TRUE)", call. = FALSE)
  path[[path_limit(path, rule, limit)]]
}

print.dulmet_path <- function(x, digits = getOption("digits") - 3L, ...) {
  limit <- attr(x, "limit")
  proven <- !any(vapply(x, function(t) isFALSE(t$optimal), NA))
  cat(if (proven) "Optimal trees" else "Trees found within the time limit, not proven optimal,",
      " for every ", limit, " limit (", measure_label(x[[1L]]), ")
", sep = "")
  cat("n = ", x[[1L]]$nobs, ", ", limit_label(x[[length(x)]]$control), "
", sep = "")
  cat(na_note(x[[1L]]$na.action), "
", sep = "")
  tab <- path_table(x)
  names(tab)[1L] <- if (limit == "size") "maxsize" else "maxdepth"
  # Risks as R prints numbers, to digits + 3 significant digits: rounding
  # them first would pad the rounded values with zeros in a common format.
  print(tab, digits = digits + 3L, row.names = FALSE)
  what <- names(tab)[1L]
  cv <- attr(x, "cv")
  if (!is.null(cv)) {
    cat(sprintf("\nxrisk: %d-fold cross-validated risk, xse: its standard error\n",
                length(unique(attr(x, "folds")))))
    cat(sprintf("Least xrisk at %s = %d; the smallest %s within one standard error is %d.\n",
                what, path_limit(x, "min"), what, path_limit(x, "1se")))
  }
  cat("\nTree k of the path is x[[k]]; dulmet_select(x) picks the ",
      if (is.null(cv)) "smallest limit of the least risk" else "one-standard-error limit",
      ".\n", sep = "")
  invisible(x)
}

plot.dulmet_path <- function(x, type = "b", xlab = NULL, ylab = "risk", main = NULL, ...) {
  limit <- attr(x, "limit")
  tab <- path_table(x)
  if (is.null(xlab)) xlab <- if (limit == "size") "maximum number of leaves" else "maximum depth"
  if (is.null(main)) main <- paste("Optimal risk by", limit)
  cv <- attr(x, "cv")
  top <- if (is.null(cv)) tab$risk else c(tab$risk, cv$xrisk + cv$xse)
  graphics::plot(tab$limit, tab$risk, type = type, xlab = xlab, ylab = ylab, main = main,
                 xaxt = "n", ylim = range(0, top), ...)
  graphics::axis(1L, at = tab$limit)
  if (!is.null(cv)) {
    graphics::lines(tab$limit, cv$xrisk, type = type, lty = 2L, pch = 19L)
    graphics::arrows(tab$limit, cv$xrisk - cv$xse, tab$limit, cv$xrisk + cv$xse,
                     angle = 90, code = 3L, length = 0.05)
    best <- which.min(cv$xrisk)
    graphics::abline(h = cv$xrisk[best] + cv$xse[best], lty = 3L)
    graphics::legend("topright", c("training", "cross-validated, +- 1 SE"),
                     lty = 1:2, pch = c(1L, 19L), bty = "n")
  }
  invisible(tab)
}

predict.dulmet_path <- function(object, newdata, ..., limit = NULL, rule = c("1se", "min")) {
  stats::predict(dulmet_select(object, rule, limit), newdata, ...)
}

summary.dulmet_path <- function(object, ..., limit = NULL, rule = c("1se", "min")) {
  summary(dulmet_select(object, rule, limit), ...)
}

as.party.dulmet_path <- function(obj, ..., limit = NULL, rule = c("1se", "min")) {
  as_party_dulmet(dulmet_select(obj, rule, limit))
}
