# Predictors become the integer codes the library splits on, and every
# split is mapped back to the user's values.
#
# numeric, integer: codes 1..V in the order of the distinct values; a split
#   at code j sends x <= (j-th distinct value) left.
# Date, POSIXct, difftime: split as the numbers underneath (days, seconds,
#   the difftime's units) and shown in their own class.
# ordered factor: codes 1..V over the levels that occur, in level order; a
#   split at code j sends the levels up to the j-th occurring level left.
# logical: FALSE and TRUE as ordered codes.
# factor, character: categories 1..k over the levels that occur (unused
#   levels are dropped); a split sends a subset of the categories left.
#   In new data a level of the factor without training objects goes right,
#   as the library sends categories outside a split's subset; a level the
#   factor does not have is an error, for ordered factors too.

max_categories <- 31L

time_classes <- c("Date", "POSIXct", "difftime")

# The numbers a time predictor splits on, and how to show them again.
time_template <- function(x) {
  cls <- time_classes[vapply(time_classes, function(k) inherits(x, k), NA)][1L]
  list(class = cls, tz = if (cls == "POSIXct") attr(x, "tzone") else NULL,
       units = if (cls == "difftime") units(x) else NULL)
}

time_numbers <- function(tt, x) {
  if (tt$class == "difftime") as.double(x, units = tt$units) else as.double(unclass(x))
}

time_format <- function(tt, v) {
  switch(tt$class,
         Date = format(as.Date(v, origin = "1970-01-01")),
         POSIXct = format(as.POSIXct(v, origin = "1970-01-01",
                                     tz = if (is.null(tt$tz)) "" else tt$tz[1L])),
         difftime = format(as.difftime(v, units = tt$units)))
}

is_time <- function(x) inherits(x, time_classes)

# The distinct values of `v` (no NA) in ascending order and each object's
# code among them. Binarised data are mostly columns of one or two values:
# their range tells them apart without a hash or a sort, for a few
# comparisons more on the other columns. Any other column is ordered once
# (radix, stable): a code is one more at each change of value along that
# order, which needs no hash of the values. A value is kept as it first
# occurs (a zero with its sign), as unique() keeps it: the stable order
# puts the first of equal values first.
value_codes <- function(v) {
  n <- length(v)
  if (!n) return(list(values = v, codes = integer(0)))
  lo <- min(v)
  hi <- max(v)
  if (lo == hi) return(list(values = v[1L], codes = rep.int(1L, n)))
  # Whole numbers one apart (a 0/1 column read as integers) take no other
  # value between them.
  if (is.integer(v) && as.double(hi) - lo == 1) return(list(values = c(lo, hi), codes = v - lo + 1L))
  at_hi <- v == hi
  if (sum(at_hi) + sum(v == lo) == n)
    return(list(values = c(v[which.max(!at_hi)], v[which.max(at_hi)]), codes = at_hi + 1L))
  o <- order(v, method = "radix")
  sorted <- v[o]
  fresh <- c(TRUE, sorted[-1L] != sorted[-n])
  codes <- integer(n)
  codes[o] <- cumsum(fresh)
  list(values = sorted[fresh], codes = codes)
}

code_predictor <- function(x, name) {
  # Plain numeric columns (doubles, or integers as a table of whole numbers
  # reads), the common case, skip the other kinds' tests.
  if ((is.double(x) || is.integer(x)) && is.null(attributes(x))) {
    if (anyNA(x))
      stop(sprintf("predictor '%s' has missing values (see 'na.action')", name), call. = FALSE)
    vc <- value_codes(x)
    return(list(name = name, kind = "numeric", values = vc$values, codes = vc$codes,
                predtype = 0L))
  }
  if (inherits(x, "POSIXlt")) x <- as.POSIXct(x)
  if (is.character(x)) x <- factor(x)
  if (!is.null(dim(x)) || !(is.numeric(x) || is.factor(x) || is.logical(x) || is_time(x)))
    stop(sprintf("predictor '%s' must be a numeric, logical, factor, character, Date, POSIXct or difftime vector",
                 name), call. = FALSE)
  if (anyNA(x))
    stop(sprintf("predictor '%s' has missing values (see 'na.action')", name), call. = FALSE)
  if (is.ordered(x)) {
    used <- levels(x)[sort(unique(as.integer(x)))]
    list(name = name, kind = "ordered", levels = used, all_levels = levels(x),
         codes = match(as.character(x), used), predtype = 0L)
  } else if (is.factor(x)) {
    used <- levels(x)[sort(unique(as.integer(x)))]
    if (length(used) > max_categories)
      stop(sprintf("predictor '%s' has %d categories; at most %d are allowed",
                   name, length(used), max_categories), call. = FALSE)
    list(name = name, kind = "factor", levels = used, all_levels = levels(x),
         codes = match(as.character(x), used), predtype = 1L)
  } else if (is_time(x)) {
    tt <- time_template(x)
    vc <- value_codes(time_numbers(tt, x))
    list(name = name, kind = "time", time = tt, values = vc$values, codes = vc$codes,
         predtype = 0L)
  } else {
    kind <- if (is.logical(x)) "logical" else "numeric"
    vc <- value_codes(as.vector(x))
    list(name = name, kind = kind, values = vc$values, codes = vc$codes, predtype = 0L)
  }
}

# The split at index j on coded predictor `cp`, in the user's terms.
# Sorted searches split categories by their codes as thresholds.
decode_split <- function(cp, j, sorted) {
  switch(cp$kind,
         numeric = , logical = , time = list(threshold = cp$values[j]),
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
# Values reach here checked by check_new_predictor().
value_goes_left <- function(cp, rule, x) {
  switch(cp$kind,
         numeric = , logical = , time = x <= rule$threshold,
         ordered = {
           pos <- match(as.character(x), cp$all_levels)
           pos <= match(rule$threshold, cp$all_levels)
         },
         factor = ifelse(is.na(x), NA, as.character(x) %in% rule$left))
}

# New values checked against the kind the predictor was fitted with, and
# brought to the form value_goes_left() compares. A column of NA alone
# (read as logical) fits every kind. Unstrict, categories the fit never saw
# pass and go right.
check_new_predictor <- function(cp, x, strict = TRUE) {
  if (inherits(x, "POSIXlt")) x <- as.POSIXct(x)
  if (is.logical(x) && is.null(dim(x)) && all(is.na(x)))
    return(if (cp$kind %in% c("factor", "ordered")) as.character(x) else as.double(x))
  ok <- switch(cp$kind,
               numeric = is.numeric(x) && !is.factor(x) && !is_time(x),
               logical = is.logical(x),
               time = inherits(x, cp$time$class),
               ordered = is.factor(x) || is.character(x),
               factor = is.factor(x) || is.character(x))
  if (!ok || !is.null(dim(x)))
    stop(sprintf("predictor '%s' in newdata must be %s like the data it was fitted on",
                 cp$name, switch(cp$kind, numeric = "numeric", logical = "logical",
                                 time = paste("of class", cp$time$class),
                                 "a factor or character vector")), call. = FALSE)
  if (cp$kind == "time") return(time_numbers(cp$time, x))
  if (strict && cp$kind %in% c("factor", "ordered")) {
    known <- cp$all_levels
    new <- setdiff(unique(as.character(x[!is.na(x)])), known)
    if (length(new))
      stop(sprintf("factor '%s' has new level%s %s (the fit knows %s)", cp$name,
                   if (length(new) > 1L) "s" else "", paste(new, collapse = ", "),
                   paste(known, collapse = ", ")), call. = FALSE)
  }
  x
}

format_value <- function(v, digits) {
  if (is.numeric(v)) format(v, digits = digits) else as.character(v)
}

# Text of the two sides of a split, left first.
split_labels <- function(cp, rule, digits = getOption("digits")) {
  switch(cp$kind,
         numeric = paste(cp$name, c("<=", ">"), format_value(rule$threshold, digits)),
         time = paste(cp$name, c("<=", ">"), time_format(cp$time, rule$threshold)),
         logical = paste(cp$name, "==", c("FALSE", "TRUE")),
         ordered = paste(cp$name, c("<=", ">"), rule$threshold),
         factor = {
           present <- if (is.null(rule$present)) cp$levels else rule$present
           sides <- list(intersect(rule$left, present), setdiff(present, rule$left))
           paste0(cp$name, " in {", vapply(sides, paste, "", collapse = ", "), "}")
         })
}
