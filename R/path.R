# The trees of every depth or size limit, from one search with all = TRUE:
# a list of fitted trees, element k for limit k.

new_path <- function(trees, limit, call) {
  names(trees) <- seq_along(trees)
  structure(trees, limit = limit, call = call, class = "dulmet_path")
}

path_table <- function(x) {
  data.frame(limit = as.integer(names(x)),
             risk = vapply(x, `[[`, 0, "risk"),
             leaves = vapply(x, function(t) sum(t$frame$var == 0L), 0L),
             depth = vapply(x, function(t) max(t$frame$depth) + 1L, 0L),
             row.names = NULL)
}

print.dulmet_path <- function(x, digits = getOption("digits") - 3L, ...) {
  limit <- attr(x, "limit")
  proven <- !any(vapply(x, function(t) isFALSE(t$optimal), NA))
  cat(if (proven) "Optimal trees" else "Trees found within the time limit, not proven optimal,",
      " for every ", limit, " limit (", measure_label(x[[1L]]), ")\n", sep = "")
  cat("n = ", x[[1L]]$nobs, ", ", limit_label(x[[length(x)]]$control), "\n\n", sep = "")
  tab <- path_table(x)
  names(tab)[1L] <- if (limit == "size") "maxsize" else "maxdepth"
  tab$risk <- signif(tab$risk, digits + 3L)
  print(tab, row.names = FALSE)
  cat("\nTree k of the path is x[[k]].\n")
  invisible(x)
}

plot.dulmet_path <- function(x, type = "b", xlab = NULL, ylab = "risk", main = NULL, ...) {
  limit <- attr(x, "limit")
  tab <- path_table(x)
  if (is.null(xlab)) xlab <- if (limit == "size") "maximum number of leaves" else "maximum depth"
  if (is.null(main)) main <- paste("Optimal risk by", limit)
  graphics::plot(tab$limit, tab$risk, type = type, xlab = xlab, ylab = ylab, main = main,
                 xaxt = "n", ...)
  graphics::axis(1L, at = tab$limit)
  invisible(tab)
}
