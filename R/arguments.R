# Arguments the fitting functions do not take: rpart's get the way to
# their counterparts here, any other a clear error naming it.

# rpart's arguments that name something dulmet() does another way, and
# where to look instead.
counterparts <- c(
  weights = "case weights are not supported; the weights dulmet() takes are class priors ('prior') and a loss matrix ('loss')",
  cp = "there is no complexity parameter: limit the tree by 'maxdepth' or 'maxsize' (leaves), and choose the limit with all = TRUE and 'xval' (see ?dulmet_select)",
  control = "there is no control list: give the limits as arguments, 'maxdepth', 'maxsize', 'minnodesize' (the least objects of a leaf, rpart's minbucket) and 'minh'",
  method = "there is no method: the measure follows from the response (numeric: sum of squared errors; factor: misclassification count; with 'prior' or 'loss': expected risk)",
  parms = "give the class priors as 'prior' and the loss matrix as 'loss'",
  minsplit = "use 'minnodesize', the least objects of a leaf: a node is split only when it has more",
  minbucket = "use 'minnodesize', the least objects of a leaf")

# Refuses the arguments `dots` that matched no formal of `fun`: the first
# is named with its counterpart, or with the argument it misspells.
refuse_arguments <- function(dots, fun) {
  if (!length(dots)) return(invisible())
  given <- names(dots)
  if (is.null(given)) given <- character(length(dots))
  first <- given[1L]
  if (!nzchar(first))
    stop(sprintf("%s() has no place for an unnamed argument '%s': name it", fun,
                 deparse1(dots[[1L]], nlines = 1L)), call. = FALSE)
  if (first %in% names(counterparts))
    stop(sprintf("%s() takes no '%s': %s", fun, first, counterparts[[first]]), call. = FALSE)
  formals_of <- setdiff(names(formals(fun)), "...")
  # A name within two edits of an argument, both ways round, is taken for
  # a misspelling of it.
  near <- formals_of[vapply(formals_of, function(f)
    agrepl(first, f, max.distance = 2) && agrepl(f, first, max.distance = 2), NA)]
  stop(sprintf("%s() has no argument '%s'%s", fun, first,
               if (length(near)) sprintf(" (did you mean '%s'?)", near[1L]) else ""),
       call. = FALSE)
}
