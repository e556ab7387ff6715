# Missing values: rows are dropped (or the fit refused) by an na.action as
# in lm(), and the fitted values of dropped rows come back as NA when the
# action was na.exclude.

# Rows of a vector, factor, matrix or data frame.
subset_rows <- function(v, rows) {
  if (is.data.frame(v) || is.matrix(v)) v[rows, , drop = FALSE] else v[rows]
}

n_rows <- function(v) if (is.data.frame(v) || is.matrix(v)) nrow(v) else length(v)

row_has_na <- function(v) {
  if (is.data.frame(v)) return(Reduce(`|`, lapply(v, is.na), logical(nrow(v))))
  if (is.matrix(v)) return(rowSums(is.na(v)) > 0)
  is.na(v)
}

# The rows of predictors `x` (a list of columns) and response `y` that the
# na.action keeps, and its record of the rows it dropped. Columns of
# unequal length are left for the fit's own check.
complete_rows <- function(x, y, na.action) {
  n <- n_rows(y)
  # Rows of each column: its length, unless it has rows of its own.
  rows <- lengths(x)
  shaped <- lengths(lapply(x, dim)) > 0L
  if (any(shaped)) rows[shaped] <- vapply(x[shaped], n_rows, 0L)
  if (any(rows != n)) return(list(rows = seq_len(n), omitted = NULL))
  if (is.character(na.action)) na.action <- get(na.action, mode = "function")
  if (!is.function(na.action))
    stop("'na.action' must be a function such as na.omit or na.fail", call. = FALSE)
  # R's own actions keep every row of complete data and record nothing.
  if ((identical(na.action, stats::na.omit) || identical(na.action, stats::na.exclude) ||
       identical(na.action, stats::na.fail)) &&
      !anyNA(y, recursive = TRUE) && !anyNA(x, recursive = TRUE))
    return(list(rows = seq_len(n), omitted = NULL))
  incomplete <- Reduce(`|`, lapply(x, row_has_na), row_has_na(y))
  probe <- structure(list(row = seq_len(n), na = ifelse(incomplete, NA, 0)),
                     class = "data.frame", row.names = c(NA_integer_, -n))
  kept <- na.action(probe)
  omitted <- attr(kept, "na.action")
  if (!is.null(omitted)) names(omitted) <- as.character(omitted)
  list(rows = kept$row, omitted = omitted)
}

with_na_action <- function(fit, omitted) {
  if (is.null(omitted)) return(fit)
  if (inherits(fit, "dulmet_path")) {
    for (k in seq_along(fit)) fit[[k]]$na.action <- omitted
    attr(fit, "na.action") <- omitted
    return(fit)
  }
  fit$na.action <- omitted
  fit
}

# The line print() gives the dropped rows, as print.lm() does, with its
# newline; nothing when no row was dropped.
na_note <- function(omitted) {
  if (is.null(omitted) || !length(omitted)) return(character(0))
  note <- stats::naprint(omitted)
  if (nzchar(note)) paste0("(", note, ")\n") else character(0)
}
