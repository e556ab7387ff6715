# print, summary and predict for fitted trees.

measure_label <- function(object) {
  resp <- object$response
  switch(as.character(resp$measure),
         "0" = "regression, sum of squared errors",
         "1" = "classification, misclassification count",
         "3" = "classification, expected risk under priors and losses")
}

# Why the measure is what it is: the kind of the response decides.
measure_reason <- function(object) {
  y <- object$y
  col <- if (is.data.frame(y)) y[[1L]] else y
  if (object$response$kind == "classification") {
    kind <- if (is.factor(col)) "a factor" else if (is.logical(col)) "logical" else "character"
    return(paste0("chosen as the response is ", kind))
  }
  whole <- is.integer(col) || (is.numeric(col) && all(col == round(col)))
  paste0("chosen as the response is numeric",
         if (whole) " (whole numbers: a factor response gives classes)" else "")
}

limit_label <- function(control) {
  paste0(if (!is.null(control$maxsize)) paste0("maxsize = ", control$maxsize, ", ") else "",
         "maxdepth = ", control$maxdepth, " (levels of nodes: root = 1)",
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
  cat(if (!isFALSE(x$optimal)) "Optimal tree (" else if (isTRUE(x$risk_invalid))
        "Tree not proven optimal, its risk out of range (" else
        "Tree found within the time limit, not proven optimal (",
      measure_label(x), "), ", measure_reason(x), "\n", sep = "")
  cat("n = ", x$nobs, ", ", limit_label(x$control), ", risk = ",
      format(signif(x$risk, digits + 3L)), "\n", sep = "")
  cat(na_note(x$na.action), "\n", sep = "")
  cat("node), split, n, risk, prediction\n")
  cat("      * denotes terminal node; the risk of a split node is that of its subtree\n\n")
  lines <- paste0(strrep("  ", fr$depth - 1L), format(fr$node, scientific = FALSE, trim = TRUE),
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
                 reason = measure_reason(object),
                 limits = limit_label(object$control), nobs = object$nobs,
                 na.action = object$na.action,
                 risk = object$risk, optimal = !isFALSE(object$optimal),
                 nleaves = sum(leaf), depth = max(fr$depth),
                 variables = names(object$predictors)[used],
                 importance = object$variable.importance, leaves = leaves),
            class = "summary.dulmet")
}

print.summary.dulmet <- function(x, digits = getOption("digits") - 3L, ...) {
  if (!is.null(x$call)) {
    cat("Call:\n")
    print(x$call)
    cat("\n")
  }
  cat("Measure:  ", x$measure, ", ", x$reason, "\n", sep = "")
  cat("Limits:   ", x$limits, "\n", sep = "")
  cat("Objects:  ", x$nobs, "\n", na_note(x$na.action), sep = "")
  cat("Risk:     ", format(signif(x$risk, digits + 3L)),
      if (!isTRUE(x$optimal)) " (time limit reached: not proven optimal)", "\n", sep = "")
  cat("Leaves:   ", x$nleaves, " (depth ", x$depth, ")\n", sep = "")
  cat("Splits on: ", if (length(x$variables)) paste(x$variables, collapse = ", ") else "(none)",
      "\n", sep = "")
  if (length(x$importance)) {
    cat("\nVariable importance (risk taken off by its splits):\n")
    print(signif(x$importance, digits))
  }
  cat("\nLeaves:\n")
  leaves <- x$leaves
  leaves$risk <- signif(leaves$risk, digits)
  print(leaves, row.names = FALSE, right = FALSE)
  invisible(x)
}

# Predictor columns of new data in the order of the fit, rows dropped as
# `na.action` says. `strict` stops on a level the fitted factor lacks;
# unstrict (for cross-validation folds, whose factors are coded afresh)
# such a category goes right, as categories outside a split's subset do.
new_predictors <- function(object, newdata, strict = TRUE, na.action = stats::na.pass) {
  nm <- names(object$predictors)
  if (!is.null(object$terms)) {
    rhs <- stats::delete.response(object$terms)
    if (is.list(newdata)) {
      absent <- setdiff(all.vars(rhs), names(newdata))
      absent <- absent[!vapply(absent, exists, NA, envir = environment(rhs))]
      if (length(absent))
        stop(sprintf("'newdata' lacks the predictors %s", paste(absent, collapse = ", ")),
             call. = FALSE)
    }
    mf <- stats::model.frame(rhs, newdata, na.action = na.action)
    cols <- as.list(mf)
    attr(cols, "na.action") <- attr(mf, "na.action")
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
    kept <- if (length(cols)) complete_rows(cols, rep(0, n_rows(cols[[1L]])), na.action)
    if (!is.null(kept$omitted)) {
      cols <- lapply(cols, subset_rows, kept$rows)
      attr(cols, "na.action") <- kept$omitted
    }
  }
  omitted <- attr(cols, "na.action")
  cols <- Map(check_new_predictor, object$predictors, cols, strict)
  attr(cols, "na.action") <- omitted
  cols
}

# The leaf (row of the node table) of every object of new data, decided on
# the user's values; NA where a value needed on the way is missing.
route_new <- function(object, newdata, strict = TRUE, na.action = stats::na.pass) {
  cols <- new_predictors(object, newdata, strict, na.action)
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
  attr(at, "na.action") <- attr(cols, "na.action")
  at
}

predict.dulmet <- function(object, newdata, type = c("vector", "class", "prob", "node", "matrix"),
                           na.action = na.pass, ...) {
  type <- match.arg(type)
  if (missing(newdata) || is.null(newdata)) {
    at <- object$where
    omitted <- object$na.action
  } else {
    at <- route_new(object, newdata, na.action = na.action)
    omitted <- attr(at, "na.action")
  }
  out <- leaf_values(object, as.vector(at), type)
  # Rows the na.action dropped come back as NA where it was na.exclude.
  if (is.null(omitted)) out else stats::napredict(omitted, out)
}

# The prediction of the given leaves (rows of the node table).
leaf_values <- function(object, at, type) {
  resp <- object$response
  if (type == "node") return(object$frame$node[at])
  if (resp$kind == "regression") {
    if (!type %in% c("vector", "matrix"))
      stop(sprintf("type = \"%s\" needs a classification tree", type), call. = FALSE)
    out <- object$stats$means[at, , drop = FALSE]
    return(if (ncol(out) == 1L) out[, 1L] else out)
  }
  cols <- lapply(seq_along(resp$names), function(col) {
    switch(type,
           prob = every_level(object$stats$probs[[col]][at, , drop = FALSE], resp, col),
           matrix = class_matrix(object, col, at),
           factor(resp$levels[[col]][object$stats$class[[col]][at]],
                  levels = resp$all_levels[[col]]))
  })
  names(cols) <- resp$names
  if (length(cols) == 1L) return(cols[[1L]])
  if (type %in% c("prob", "matrix")) cols else as.data.frame(cols, stringsAsFactors = FALSE)
}

# Columns of the classes the training objects have, widened to every level
# of response column `col`: a level without objects has count and share 0,
# as the factors of type = "class" keep it.
every_level <- function(m, resp, col) {
  all_levels <- resp$all_levels[[col]]
  out <- matrix(0, nrow(m), length(all_levels), dimnames = list(NULL, all_levels))
  out[, match(resp$levels[[col]], all_levels)] <- m
  out
}

# One row per object as rpart's "matrix" has it: the class number, the
# leaf's class counts, its class probabilities and the share of the
# training objects in the leaf, over every level of the response.
class_matrix <- function(object, col, at) {
  resp <- object$response
  counts <- every_level(object$stats$counts[[col]][at, , drop = FALSE], resp, col)
  probs <- every_level(object$stats$probs[[col]][at, , drop = FALSE], resp, col)
  lev <- resp$all_levels[[col]]
  out <- cbind(match(resp$levels[[col]][object$stats$class[[col]][at]], lev),
               counts, probs, object$frame$n[at] / object$nobs)
  colnames(out) <- c("class", paste0("n.", lev), paste0("p.", lev), "nodeprob")
  out
}

plot.dulmet <- function(x, ...) {
  if (!requireNamespace("partykit", quietly = TRUE))
    stop("plotting a tree needs the package 'partykit'", call. = FALSE)
  args <- list(...)
  # Long category lists of sibling edges are drawn at alternating heights
  # so that they do not run into each other.
  if (is.null(args$ep_args)) args$ep_args <- list(justmin = 12)
  do.call(plot, c(list(as_party_dulmet(x)), args))
  invisible(x)
}
