# Reading a tree block of the library (rows are slots; columns predictor,
# split index, offset to the left child, offset to the right child, risk)
# into a table of nodes in preorder, and the statistics of each node.

# Nodes in preorder, numbered by their position in it: the root is 1 and a
# node's left child follows it, which are also partykit's node ids. Depth
# counts levels of nodes as maxdepth does: the root is at depth 1.
parse_block <- function(block, npred) {
  nslots <- nrow(block)
  if (!nslots || block[1L, 1L] < 0)
    stop("the Dulmet library returned no tree for this request", call. = FALSE)
  var <- index <- left <- right <- parent <- depth <- integer(0)
  risk <- double(0)
  malformed <- function() stop("the Dulmet library returned a malformed tree", call. = FALSE)
  visit <- function(slot, level, up) {
    if (slot > nslots) malformed()
    p <- block[slot, 1L]
    if (p < 0 || p > npred || p != round(p)) malformed()
    k <- length(var) + 1L
    var[k] <<- as.integer(p)
    index[k] <<- if (p > 0) as.integer(block[slot, 2L]) else NA_integer_
    depth[k] <<- level
    parent[k] <<- up
    risk[k] <<- block[slot, 5L]
    left[k] <<- right[k] <<- NA_integer_
    if (p > 0) {
      l <- block[slot, 3L]
      r <- block[slot, 4L]
      if (l < 1 || r <= l) malformed()
      left[k] <<- visit(slot + l, level + 1L, k)
      right[k] <<- visit(slot + r, level + 1L, k)
    }
    k
  }
  visit(1L, 1L, NA_integer_)
  # A fit builds this table each time: assembled directly, it is what
  # data.frame() gives without its argument checks.
  structure(list(node = as.double(seq_along(var)), parent = parent, depth = depth, var = var,
                 index = index, left = left, right = right, risk = risk),
            class = "data.frame", row.names = c(NA_integer_, -length(var)))
}

# Sends the training objects down the tree on their codes, by the library's
# rule; gives each node's objects.
node_members <- function(frame, codings, sorted, nobs) {
  members <- vector("list", nrow(frame))
  members[[1L]] <- seq_len(nobs)
  for (k in seq_len(nrow(frame))) {
    p <- frame$var[k]
    if (p == 0L) next
    obj <- members[[k]]
    go <- code_goes_left(codings[[p]], codings[[p]]$codes[obj], frame$index[k], sorted)
    members[[frame$left[k]]] <- obj[go]
    members[[frame$right[k]]] <- obj[!go]
  }
  members
}

# Prediction of a node from its objects: the mean of each response column,
# or for each column the class of lowest risk: the majority under
# misclassification, the least expected loss with the class weights
# prior(c) / N(c) under priors and losses. Ties go to the first class.
node_stats <- function(members, resp) {
  if (resp$kind == "regression") {
    means <- t(vapply(members, function(obj)
      colMeans(resp$y[obj, , drop = FALSE]), double(ncol(resp$y))))
    dim(means) <- c(length(members), ncol(resp$y))
    colnames(means) <- resp$names
    return(list(means = means))
  }
  counts <- lapply(seq_along(resp$names), function(col) {
    K <- length(resp$levels[[col]])
    m <- matrix(vapply(members, function(obj) tabulate(resp$y[obj, col], K), double(K)),
                nrow = length(members), ncol = K, byrow = TRUE)
    colnames(m) <- resp$levels[[col]]
    m
  })
  names(counts) <- resp$names
  probs <- class <- counts
  for (col in seq_along(counts)) {
    f <- counts[[col]]
    if (resp$measure == 3L) {
      w <- sweep(sweep(f, 2L, resp$prior[[col]], `*`), 2L, resp$classfreq[[col]], `/`)
      cost <- w %*% resp$loss[[col]]
      class[[col]] <- first_largest(-cost)
    } else {
      w <- f
      class[[col]] <- first_largest(f)
    }
    probs[[col]] <- w / rowSums(w)
  }
  list(counts = counts, probs = probs, class = class)
}

# Per row of a matrix without NA, the column of its largest value, the
# first of equal ones: max.col(m, ties.method = "first") without its
# argument matching, which a fit would pay for at every call.
first_largest <- function(m) {
  col <- rep.int(1L, nrow(m))
  best <- m[, 1L]
  for (k in seq_len(ncol(m))[-1L]) {
    better <- m[, k] > best
    col[better] <- k
    best[better] <- m[better, k]
  }
  col
}

# Risk of every node as if it were a leaf, by the fit's measure, summed over
# the response columns.
node_leaf_risk <- function(members, resp, stats) {
  if (resp$kind == "regression") {
    return(vapply(members, function(obj) {
      y <- resp$y[obj, , drop = FALSE]
      sum(sweep(y, 2L, colMeans(y))^2)
    }, 0))
  }
  total <- double(length(members))
  for (col in seq_along(resp$names)) {
    f <- stats$counts[[col]]
    total <- total + if (resp$measure == 3L) {
      w <- sweep(sweep(f, 2L, resp$prior[[col]], `*`), 2L, resp$classfreq[[col]], `/`)
      apply(w %*% resp$loss[[col]], 1L, min)
    } else {
      rowSums(f) - f[cbind(seq_len(nrow(f)), first_largest(f))]
    }
  }
  total
}
