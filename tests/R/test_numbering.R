# One node numbering everywhere (print, predict, summary, partykit), what
# print says about the depth limit and the measure, and partykit labels of
# categorical splits.
library(Dulmet)

node_numbers <- function(fit) {
  as.numeric(sub("^ *([0-9]+)\\).*", "\\1", grep("^ *[0-9]+\\) ", capture.output(print(fit)), value = TRUE)))
}
# An uneven tree: setosa splits off at once, the other side splits twice more.
fit <- dulmet(Species ~ ., iris, maxdepth = 3)
expect_true(any(fit$frame$var == 0L & fit$frame$depth == 2L))
expect_identical(node_numbers(fit), seq_len(nrow(fit$frame)) + 0)
leaf_nodes <- fit$frame$node[fit$frame$var == 0L]
expect_identical(sort(unique(predict(fit, iris, type = "node"))), leaf_nodes)
expect_identical(summary(fit)$leaves$node, leaf_nodes)
if (requireNamespace("partykit", quietly = TRUE)) {
  party <- partykit::as.party(fit)
  expect_identical(partykit::nodeids(party) + 0, fit$frame$node)
  expect_identical(unname(predict(party, iris, type = "node")) + 0, predict(fit, iris, type = "node"))
}

# print names the depth count and why the measure is what it is.
prints <- list(
  factor = list(dulmet(Species ~ ., iris, maxdepth = 2), "as the response is a factor"),
  logical = list(dulmet(am == 1 ~ wt, mtcars, maxdepth = 2), "as the response is logical"),
  character = list(dulmet_fit(mtcars["wt"], ifelse(mtcars$am == 1, "manual", "auto"), maxdepth = 2),
                   "as the response is character"),
  integer = list(dulmet(carb ~ wt, mtcars, maxdepth = 2),
                 "regression, sum of squared errors), chosen as the response is numeric (whole numbers: a factor response gives classes)"),
  numeric = list(dulmet(mpg ~ wt, mtcars, maxdepth = 2), "chosen as the response is numeric$"))
for (name in names(prints)) {
  out <- capture.output(print(prints[[name]][[1]]))
  expect_true(any(grepl(prints[[name]][[2]], out, fixed = name == "integer")), info = name)
  expect_true(any(grepl("maxdepth = 2 (levels of nodes: root = 1)", out, fixed = TRUE)), info = name)
}

# A subset split sends categories absent from its node right, so partykit
# can leave them out of the split and its labels list the node's own.
g <- factor(rep(c("a", "b", "c", "d"), each = 6))
x <- rep(1:6, 4)
d <- data.frame(g = g, x = x, y = c(1, 1, 1, 5, 5, 5, 9, 9, 9, 9, 9, 9, 1, 1, 1, 1, 1, 1,
                                    9, 9, 9, 3, 3, 3))
fits <- list(dulmet(y ~ g + x, d, maxdepth = 3),
             dulmet(breaks ~ wool + tension, warpbreaks, maxdepth = 4),
             dulmet(y ~ g, d[d$g != "b", ], maxdepth = 3))
for (f in fits) {
  for (k in which(f$frame$var > 0L & vapply(f$rules, function(r) !is.null(r$present), NA))) {
    expect_true(all(f$rules[[k]]$left %in% f$rules[[k]]$present))
  }
}
if (requireNamespace("partykit", quietly = TRUE)) {
  for (f in fits) {
    party <- partykit::as.party(f)
    data <- partykit::data_party(party)
    ours <- capture.output(print(f))
    for (k in which(f$frame$var > 0L)) {
      node <- partykit::node_party(party[k])
      labels <- partykit::character_split(partykit::split_node(node), data)$levels
      sides <- sub(".* in \\{(.*)\\}.*", "\\1",
                   grep(sprintf("^ *(%d|%d)\\) ", f$frame$left[k], f$frame$right[k]), ours, value = TRUE))
      if (f$predictors[[f$frame$var[k]]]$kind == "factor")
        expect_identical(labels, sides, info = k)
    }
    expect_identical(unname(predict(party, partykit::data_party(party), type = "node")) + 0,
                     predict(f, type = "node"))
  }
}
