# Conversion to partykit's tree, so that partykit draws and summarises it.
# Node ids there are our node numbers, the preorder positions of the node
# table; each node's info keeps our node number, size, risk and prediction.

as_party_dulmet <- function(obj) {
  if (!requireNamespace("partykit", quietly = TRUE))
    stop("as.party() needs the package 'partykit'", call. = FALSE)
  fr <- obj$frame
  data <- as.data.frame(lapply(obj$x, function(v) if (is.character(v)) factor(v) else v),
                        stringsAsFactors = FALSE, optional = TRUE)
  names(data) <- names(obj$predictors)
  labels <- node_labels(obj, getOption("digits") - 3L)
  resp <- obj$response

  party_split <- function(k) {
    p <- fr$var[k]
    cp <- obj$predictors[[p]]
    rule <- obj$rules[[k]]
    switch(cp$kind,
           numeric = , time = partykit::partysplit(p, breaks = as.double(rule$threshold), right = TRUE),
           logical = partykit::partysplit(p, breaks = 0, right = TRUE),
           ordered = {
             pos <- seq_along(cp$all_levels)
             partykit::partysplit(p, index = ifelse(pos <= match(rule$threshold, cp$all_levels),
                                                    1L, 2L))
           },
           factor = {
             # Categories absent from the node are left out of its split, so
             # its label lists the node's own; they go right, as a subset
             # split sends them (a sorted split may send them left).
             lev <- levels(data[[p]])
             side <- ifelse(lev %in% rule$left, 1L, 2L)
             side[!lev %in% rule$present & side == 2L] <- NA_integer_
             partykit::partysplit(p, index = side, prob = c(0, 1))
           })
  }
  node_info <- function(k) {
    prediction <- if (resp$kind == "regression") obj$stats$means[k, ] else
      vapply(seq_along(resp$names), function(col)
        resp$levels[[col]][obj$stats$class[[col]][k]], "")
    names(prediction) <- resp$names
    list(node = fr$node[k], n = fr$n[k], risk = fr$risk[k], prediction = prediction,
         label = labels[k])
  }
  build <- function(k) {
    if (fr$var[k] == 0L) return(partykit::partynode(k, info = node_info(k)))
    partykit::partynode(k, split = party_split(k),
                        kids = list(build(fr$left[k]), build(fr$right[k])),
                        info = node_info(k))
  }

  response <- obj$y
  if (is.character(response) || is.logical(response)) response <- factor(response)
  fitted <- data.frame(`(fitted)` = obj$where, check.names = FALSE)
  fitted[["(response)"]] <- if (is.matrix(response)) as.data.frame(response) else response
  terms <- obj$terms
  if (is.null(terms)) {
    rhs <- if (ncol(data)) sprintf("`%s`", names(data)) else "1"
    terms <- stats::terms(stats::reformulate(rhs, response = "y"))
  }
  p <- partykit::party(build(1L), data = data, fitted = fitted, terms = terms,
                       info = list(method = "dulmet", measure = measure_label(obj),
                                   risk = obj$risk))
  class(p) <- c("constparty", class(p))
  p
}

as.party.dulmet <- function(obj, ...) as_party_dulmet(obj)
