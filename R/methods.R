# print, summary and predict for fitted trees.

measure_label <- function(object) {
  resp <- object$response
  switch(as.character(resp$measure),
         "0" = "regression, sum of squared errors",
         "1" = "classification, misclassification count",
         "3" = "classification, expected risk under priors and losses")
}

limit_label <- function(control) {
  paste0(if (!is.null(control$maxsize)) paste0("maxsize = ", control$maxsize, ", ") else "",
         "maxdepth = ", control$maxdepth,
         if (control$minnodesize > 1L) paste0(", minnodesize = ", control$minnodesize) else "",
         if (control$minh > 0) paste0(", minh = ", format(control$minh)) else "")
}

format_each <- function(v, digits) vapply(v, function(z) format(signif(z, digits)), "")

# Prediction of every node as text.
node_labels <- function(object, digits) {
  resp <- object$response
  st <- object$stats
  if (resp$kind == "regression") {
    txt <- format_each(st$means, digits)
    dim(txt) <- dim(st$means)
  } else {
    txt <- vapply(seq_along(resp$names), function(col)
      resp$levels[[col]][st$class[[col]]], character(nrow(object$frame)))
    dim(txt) <- c(nrow(object$frame), length(resp$names))
  }
  lab <- apply(txt, 1L, paste, collapse = ", ")
  if (ncol(txt) > 1L) lab <- paste0("(", lab, ")")
  if (resp$kind == "classification" && length(resp$names) == 1L) {
    pr <- apply(st$probs[[1L]], 1L, function(p)
      paste(formatC(p, format = "f", digits = max(digits - 1L, 1L)), collapse = " "))
    lab <- paste0(lab, " (", pr, ")")
  }
  lab
}

# Text of the branch that leads to every node.
branch_labels <- function(object, digits) {
  fr <- object$frame
  lab <- character(nrow(fr))
  lab[1L] <- "root"
  for (k in which(fr$var > 0L)) {
    sides <- split_labels(object$predictors[[fr$var[k]]], object$rules[[k]], digits)
    lab[fr$left[k]] <- sides[1L]
    lab[fr$right[k]] <- sides[2L]
  }
  lab
}

print.dulmet <- function(x, digits = getOption("digits") - 3L, ...) {
  fr <- x$frame
  cat(if (isFALSE(x$optimal)) "Tree found within the time limit, not proven optimal (" else "Optimal tree (",
      measure_label(x), ")\n", sep = "")
  cat("n = ", x$nobs, ", ", limit_label(x$control), ", risk = ",
      format(signif(x$risk, digits + 3L)), "\n\n", sep = "")
  cat("node), split, n, risk, prediction\n")
  cat("      * denotes terminal node; the risk of a split node is that of its subtree\n\n")
  lines <- paste0(strrep("  ", fr$depth), format(fr$node, scientific = FALSE, trim = TRUE),
                  ") ", branch_labels(x, getOption("digits")), " ", fr$n, " ",
                  format_each(fr$risk, digits), " ", node_labels(x, digits),
                  ifelse(fr$var == 0L, " *", ""))
  cat(lines, sep = "\n")
  invisible(x)
}

summary.dulmet <- function(object, ...) {
  fr <- object$frame
  branch <- branch_labels(object, getOption("digits"))
  rule <- character(nrow(fr))
  for (k in seq_len(nrow(fr))[-1L]) {
    up <- rule[fr$parent[k]]
    rule[k] <- if (nzchar(up)) paste(up, branch[k], sep = " & ") else branch[k]
  }
  leaf <- fr$var == 0L
  leaves <- data.frame(node = fr$node[leaf], n = fr$n[leaf], risk = fr$risk[leaf],
                       prediction = node_labels(object, getOption("digits") - 3L)[leaf],
                       rule = ifelse(nzchar(rule[leaf]), rule[leaf], "(all objects)"),
                       stringsAsFactors = FALSE)
  used <- unique(fr$var[!leaf])
  structure(list(call = object$call, measure = measure_label(object),
                 limits = limit_label(object$control), nobs = object$nobs,
                 risk = object$risk, nleaves = sum(leaf), depth = max(fr$depth) + 1L,
                 variables = names(object$predictors)[used], leaves = leaves),
            class = "summary.dulmet")
}

print.summary.dulmet <- function(x, digits = getOption("digits") - 3L, ...) {
  if (!is.null(x$call)) {
    cat("Call:\n")
    print(x$call)
    cat("\n")
  }
  cat("Measure:  ", x$measure, "\n", sep = "")
  cat("Limits:   ", x$limits, "\n", sep = "")
  cat("Objects:  ", x$nobs, "\n", sep = "")
  cat("Risk:     ", format(signif(x$risk, digits + 3L)), "\n", sep = "")
  cat("Leaves:   ", x$nleaves, " (depth ", x$depth, ")\n", sep = "")
  cat("Splits on: ", if (length(x$variables)) paste(x$variables, collapse = ", ") else "(none)",
      "\n\nLeaves:\n", sep = "")
  leaves <- x$leaves
  leaves$risk <- signif(leaves$risk, digits)
  print(leaves, row.names = FALSE, right = FALSE)
  invisible(x)
}

# Predictor columns of new data in the order of the fit.
new_predictors <- function(object, newdata) {
  nm <- names(object$predictors)
  if (!is.null(object$terms)) {
    mf <- stats::model.frame(stats::delete.response(object$terms), newdata,
                             na.action = stats::na.pass)
    cols <- as.list(mf)
  } else {
    if (is.matrix(newdata)) {
      cols <- lapply(seq_len(ncol(newdata)), function(k) newdata[, k])
      names(cols) <- colnames(newdata)
    } else if (is.data.frame(newdata)) {
      cols <- as.list(newdata)
    } else if (length(nm) == 1L && (is.atomic(newdata) || is.factor(newdata))) {
      cols <- list(newdata)
      names(cols) <- nm
    } else {
      stop("'newdata' must be a data frame or a matrix", call. = FALSE)
    }
    if (is.null(names(cols)) && length(cols) == length(nm)) names(cols) <- nm
    missing_cols <- setdiff(nm, names(cols))
    if (length(missing_cols))
      stop(sprintf("'newdata' lacks the predictors %s", paste(missing_cols, collapse = ", ")),
           call. = FALSE)
    cols <- cols[nm]
  }
  Map(check_new_predictor, object$predictors, cols)
}

# The leaf (row of the node table) of every object of new data, decided on
# the user's values; NA where a value needed on the way is missing.
route_new <- function(object, newdata) {
  cols <- new_predictors(object, newdata)
  fr <- object$frame
  n <- if (length(cols)) length(cols[[1L]]) else NROW(newdata)
  at <- rep(1L, n)
  for (k in which(fr$var > 0L)) {
    here <- which(at == k)
    if (!length(here)) next
    p <- fr$var[k]
    go <- value_goes_left(object$predictors[[p]], object$rules[[k]], cols[[p]][here])
    at[here] <- ifelse(go, fr$left[k], fr$right[k])
  }
  at
}

predict.dulmet <- function(object, newdata, type = c("vector", "class", "prob", "node"), ...) {
  type <- match.arg(type)
  resp <- object$response
  at <- if (missing(newdata) || is.null(newdata)) object$where else route_new(object, newdata)
  if (type == "node") return(object$frame$node[at])
  if (resp$kind == "regression") {
    if (type != "vector")
      stop(sprintf("type = \"%s\" needs a classification tree", type), call. = FALSE)
    out <- object$stats$means[at, , drop = FALSE]
    return(if (ncol(out) == 1L) out[, 1L] else out)
  }
  cols <- lapply(seq_along(resp$names), function(col) {
    if (type == "prob") {
      return(object$stats$probs[[col]][at, , drop = FALSE])
    }
    factor(resp$levels[[col]][object$stats$class[[col]][at]], levels = resp$all_levels[[col]])
  })
  names(cols) <- resp$names
  if (length(cols) == 1L) return(cols[[1L]])
  if (type == "prob") cols else as.data.frame(cols, stringsAsFactors = FALSE)
}

plot.dulmet <- function(x, ...) {
  if (!requireNamespace("partykit", quietly = TRUE))
    stop("plotting a tree needs the package 'partykit'", call. = FALSE)
  plot(as_party_dulmet(x), ...)
  invisible(x)
}
