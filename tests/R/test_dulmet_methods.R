# print, summary, predict, as.party and the paths over depth and size.
library(Dulmet)

fit <- dulmet(Species ~ ., iris, maxdepth = 3)
leaves <- fit$frame$node[fit$frame$var == 0L]

# print: one line per node, indented by depth, leaves starred, with the
# node number, the branch, the count, the risk and the prediction.
out <- capture.output(print(fit))
node_lines <- grep("^ *[0-9]+\\) ", out, value = TRUE)
expect_identical(length(node_lines), nrow(fit$frame))
expect_identical(sum(grepl("\\*$", node_lines)), length(leaves))
expect_true(any(grepl("^1\\) root 150 ", node_lines)))
expect_true(any(grepl("^  2\\) Petal.Length <= 1.9 50 0 setosa", node_lines)))
expect_true(any(grepl(paste0("risk = ", fit$risk), out, fixed = TRUE)))

# summary: one row per leaf whose rule selects exactly that leaf's objects.
s <- summary(fit)
expect_identical(s$leaves$node, leaves)
expect_identical(s$nleaves, length(leaves))
for (i in seq_along(leaves)) {
  rule <- s$leaves$rule[i]
  selected <- which(with(iris, eval(parse(text = rule))))
  expect_identical(selected, which(fit$frame$node[fit$where] == leaves[i]), info = rule)
}
expect_true(any(grepl("Leaves:", capture.output(print(s)))))

# predict: the default and "class" give factors on the response's levels,
# "prob" rows that sum to one, "node" the leaf numbers; a regression tree
# has no classes.
cls <- predict(fit, iris)
expect_identical(levels(cls), levels(iris$Species))
expect_identical(predict(fit, iris, type = "class"), cls)
prob <- predict(fit, iris, type = "prob")
expect_equal(unname(rowSums(prob)), rep(1, 150))
expect_identical(colnames(prob)[max.col(prob, "first")], as.character(cls))
expect_true(all(predict(fit, type = "node") %in% leaves))
expect_identical(predict(fit), cls)
reg <- dulmet(mpg ~ ., mtcars, maxdepth = 2)
expect_equal(predict(reg, mtcars), ave(mtcars$mpg, predict(reg, type = "node")))
expect_error(predict(reg, mtcars, type = "prob"), "needs a classification tree")

# Under a loss matrix a leaf predicts its least costly class, not its
# majority: with every object of virginica costly to miss, the root alone
# predicts virginica although setosa comes first among equal counts.
costly <- matrix(1, 3, 3) - diag(3)
costly[3, ] <- c(10, 10, 0)
root <- dulmet(Species ~ ., iris, maxdepth = 1, loss = costly)
expect_identical(as.character(unique(predict(root, iris))), "virginica")
expect_equal(root$risk, 2 / 3)
majority <- dulmet(Species ~ ., iris, maxdepth = 1)
expect_identical(as.character(unique(predict(majority, iris))), "setosa")

# as.party: partykit's tree sends every object to the same leaf, keeps our
# node numbers and predictions in its node info, and plots.
if (requireNamespace("partykit", quietly = TRUE)) {
  for (f in list(fit, reg, dulmet(breaks ~ wool + tension, warpbreaks, maxdepth = 3),
                 dulmet(len ~ supp + dose, ToothGrowth, maxdepth = 3, sorted = TRUE))) {
    party <- partykit::as.party(f)
    data <- eval(f$call$data)
    ids <- predict(party, data, type = "node")
    info <- partykit::nodeapply(party, ids = sort(unique(ids)), partykit::info_node)
    ours <- vapply(info, `[[`, 0, "node")
    expect_identical(unname(ours[match(ids, sort(unique(ids)))]), predict(f, data, type = "node"))
    expect_equal(unname(predict(party, data)), predict(f, data))
  }
  party <- partykit::as.party(root)
  expect_identical(unname(partykit::info_node(partykit::node_party(party))$prediction),
                   "virginica")
  png_file <- tempfile(fileext = ".png")
  grDevices::png(png_file)
  plot(fit)
  grDevices::dev.off()
  expect_true(file.size(png_file) > 0)
}

# Paths: tree k is the optimal tree for limit k, risks never increase, and
# a limit that gains nothing repeats the tree before it.
depth_path <- dulmet(Species ~ ., iris, maxdepth = 3, all = TRUE)
expect_inherits(depth_path, "dulmet_path")
expect_identical(length(depth_path), 3L)
for (k in 1:3) {
  single <- dulmet(Species ~ ., iris, maxdepth = k)
  expect_identical(depth_path[[k]]$risk, single$risk, info = paste("depth", k))
  expect_true(max(depth_path[[k]]$frame$depth) <= k, info = paste("depth", k))
}
size_path <- dulmet(mpg ~ wt + hp + cyl, mtcars, maxsize = 4, maxdepth = 3, all = TRUE)
risks <- vapply(size_path, `[[`, 0, "risk")
expect_true(all(diff(risks) <= 0))
for (k in 1:4) {
  expect_true(sum(size_path[[k]]$frame$var == 0L) <= k, info = paste("size", k))
  expect_equal(size_path[[k]]$risk,
               dulmet(mpg ~ wt + hp + cyl, mtcars, maxsize = k, maxdepth = 3)$risk,
               info = paste("size", k))
}
out <- capture.output(print(size_path))
expect_true(any(grepl("maxsize", out)))
expect_identical(length(grep("^ +[1-4] ", out)), 4L)
png_file <- tempfile(fileext = ".png")
grDevices::png(png_file)
tab <- plot(size_path)
grDevices::dev.off()
expect_equal(tab$risk, unname(risks))

# A node's class is the first of its largest counts (or least costs), as
# max.col(ties.method = "first") picks it, on rows with ties anywhere.
matrices <- list(one_column = matrix(c(3, 0, 5), 3),
                 one_row = matrix(c(2, 7, 7, 1), 1),
                 ties = matrix(c(4, 4, 1, 0, 4, 4, 2, 2, 2, 0, 0, 0), 4, byrow = TRUE),
                 negative_costs = -matrix(c(0.5, 0.25, 0.25, 1e-300, 0, 0, 3, 2, 1), 3, byrow = TRUE),
                 infinite = matrix(c(-Inf, -Inf, -1, 5, Inf, Inf), 2, byrow = TRUE))
for (name in names(matrices)) {
  m <- matrices[[name]]
  expect_identical(Dulmet:::first_largest(m), max.col(m, ties.method = "first"), info = name)
}
