# Predictors become the integer codes the library splits on, and every
# split is mapped back to the user's values.
#
# numeric, integer: codes 1..V in the order of the distinct values; a split
#   at code j sends x <= (j-th distinct value) left.
# ordered factor: codes 1..V over the levels that occur, in level order; a
#   split at code j sends the levels up to the j-th occurring level left.
# logical: FALSE and TRUE as ordered codes.
# factor, character: categories 1..k over the levels that occur (unused
#   levels are dropped); a split sends a subset of the categories left.
#   Levels the fit never saw go right, as the library sends categories
#   outside a split's subset right.

max_categories <- 31L

code_predictor <- function(x, name) {
  if (is.character(x)) x <- factor(x)
  if (!is.null(dim(x)) || !(is.numeric(x) || is.factor(x) || is.logical(x)))
    stop(sprintf("predictor '%s' must be a numeric, logical, factor or character vector",
                 name), call. = FALSE)
  if (anyNA(x))
    stop(sprintf("predictor '%s' has missing values", name), call. = FALSE)
  if (is.ordered(x)) {
    used <- levels(x)[sort(unique(as.integer(x)))]
    list(name = name, kind = "ordered", levels = used, all_levels = levels(x),
         codes = match(as.character(x), used), predtype = 0L)
  } else if (is.factor(x)) {
    used <- levels(x)[sort(unique(as.integer(x)))]
    if (length(used) > max_categories)
      stop(sprintf("predictor '%s' has %d categories; at most %d are allowed",
                   name, length(used), max_categories), call. = FALSE)
    list(name = name, kind = "factor", levels = used,
         codes = match(as.character(x), used), predtype = 1L)
  } else {
    kind <- if (is.logical(x)) "logical" else "numeric"
    x <- as.vector(x)
    values <- sort(unique(x))
    list(name = name, kind = kind, values = values, codes = match(x, values), predtype = 0L)
  }
}

# The split at index j on coded predictor `cp`, in the user's terms.
# Sorted searches split categories by their codes as thresholds.
decode_split <- function(cp, j, sorted) {
  switch(cp$kind,
         numeric = , logical = list(threshold = cp$values[j]),
         ordered = list(threshold = cp$levels[j]),
         factor = {
           codes <- seq_along(cp$levels)
           left <- if (sorted) codes <= j else bitwAnd(j, 2L^(codes - 1L)) != 0L
           list(left = cp$levels[left])
         })
}

# Which training objects go left, decided on the codes by the library's own
# rule, so that the fitted leaves are the library's.
code_goes_left <- function(cp, codes, j, sorted) {
  if (cp$kind == "factor" && !sorted) bitwAnd(j, 2L^(codes - 1L)) != 0L else codes <= j
}

# Which values of new data go left under a decoded split; NA stays NA.
value_goes_left <- function(cp, rule, x) {
  switch(cp$kind,
         numeric = x <= rule$threshold,
         logical = x <= rule$threshold,
         ordered = {
           pos <- match(as.character(x), cp$all_levels)
           pos <= match(rule$threshold, cp$all_levels)
         },
         factor = ifelse(is.na(x), NA, as.character(x) %in% rule$left))
}

# New values checked against the kind the predictor was fitted with.
check_new_predictor <- function(cp, x) {
  ok <- switch(cp$kind,
               numeric = is.numeric(x) && !is.factor(x),
               logical = is.logical(x),
               ordered = is.factor(x) || is.character(x),
               factor = is.factor(x) || is.character(x))
  if (!ok || !is.null(dim(x)))
    stop(sprintf("predictor '%s' in newdata must be %s like the data it was fitted on",
                 cp$name, switch(cp$kind, numeric = "numeric", logical = "logical",
                                 "a factor or character vector")), call. = FALSE)
  if (cp$kind == "ordered") {
    bad <- setdiff(unique(as.character(x[!is.na(x)])), cp$all_levels)
    if (length(bad))
      stop(sprintf("predictor '%s' in newdata has levels the fitted ordered factor lacks: %s",
                   cp$name, paste(bad, collapse = ", ")), call. = FALSE)
  }
  invisible(x)
}

format_value <- function(v, digits) {
  if (is.numeric(v)) format(v, digits = digits) else as.character(v)
}

# Text of the two sides of a split, left first.
split_labels <- function(cp, rule, digits = getOption("digits")) {
  switch(cp$kind,
         numeric = paste(cp$name, c("<=", ">"), format_value(rule$threshold, digits)),
         logical = paste(cp$name, "==", c("FALSE", "TRUE")),
         ordered = paste(cp$name, c("<=", ">"), rule$threshold),
         factor = {
           present <- if (is.null(rule$present)) cp$levels else rule$present
           sides <- list(intersect(rule$left, present), setdiff(present, rule$left))
           paste0(cp$name, " in {", vapply(sides, paste, "", collapse = ", "), "}")
         })
}
