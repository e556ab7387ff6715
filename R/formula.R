# The formula's predictors.
#
# A tree splits on variables as they are, so every term on the right side
# must be a plain variable: the tree finds interactions by itself, and a
# transformed variable (log(x), I(x^2)) is a column the user computes. The
# model frame is then built from the predictors that remain after the
# formula's own removals (y ~ . - a), so a removed variable neither splits
# nor drops rows for its missing values.

# The formula of the response on the plain predictors of `tt` (terms of
# the user's formula), in their order, with the formula's environment.
predictor_formula <- function(tt, formula) {
  if (attr(tt, "response") == 0L)
    stop("'formula' needs a response on its left side", call. = FALSE)
  check_no_offset(tt)
  labels <- attr(tt, "term.labels")
  interactions <- labels[attr(tt, "order") > 1L]
  if (length(interactions))
    stop(sprintf("'formula' has the %s %s: a tree splits on single variables and finds interactions itself; name the variables alone (x1 + x2)",
                 plural("interaction", interactions), quote_terms(interactions)), call. = FALSE)
  vars <- lapply(labels, str2lang)
  plain <- vapply(vars, is.name, NA)
  if (!all(plain)) {
    odd <- labels[!plain]
    stop(sprintf("'formula' has the %s %s, not %s: add %s to 'data' as a column of its own and name that column",
                 plural("term", odd), quote_terms(odd),
                 if (length(odd) > 1L) "plain variables" else "a plain variable",
                 if (length(odd) > 1L) "each" else "it"), call. = FALSE)
  }
  if (!length(vars))
    stop("'formula' leaves no predictors: name at least one variable on its right side",
         call. = FALSE)
  rhs <- Reduce(function(a, b) call("+", a, b), vars)
  stats::as.formula(call("~", formula[[2L]], rhs), env = environment(formula))
}

check_no_offset <- function(tt) {
  at <- attr(tt, "offset")
  if (is.null(at)) return(invisible())
  # The offsets index the variables, whose list starts after its head.
  offsets <- vapply(attr(tt, "variables")[at + 1L], deparse1, "")
  stop(sprintf("'formula' has the %s %s: a tree fits the response itself and takes no offset",
               plural("offset", offsets), quote_terms(offsets)), call. = FALSE)
}

quote_terms <- function(labels) paste0("'", labels, "'", collapse = ", ")

plural <- function(word, labels) if (length(labels) > 1L) paste0(word, "s") else word
