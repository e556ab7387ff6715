# The main job: optimal trees on data that ships with R, each printed next
# to rpart's greedy tree of the same depth with both risks, and the iris
# tree drawn into a PNG.
#   Rscript tools/main_job.R [png-file]     (default build/dulmet-tree.png)
suppressPackageStartupMessages(library(Dulmet))
args <- commandArgs(trailingOnly = TRUE)
png_file <- if (length(args)) args[[1]] else file.path("build", "dulmet-tree.png")
has_rpart <- requireNamespace("rpart", quietly = TRUE)
depth <- 3L

# Risk of rpart's tree by the same measure: misclassified objects or the
# sum of squared errors of its fitted values.
greedy <- function(formula, data) {
  # rpart counts depth in edges, so depth 3 in levels is its maxdepth 2.
  fit <- rpart::rpart(formula, data, control = rpart::rpart.control(
    cp = 0, minsplit = 2, minbucket = 1, maxdepth = depth - 1L, xval = 0))
  y <- stats::model.response(stats::model.frame(formula, data))
  risk <- if (is.factor(y)) sum(predict(fit, data, type = "class") != y)
          else sum((y - predict(fit, data))^2)
  list(fit = fit, risk = risk)
}

rule <- function(title) cat("\n", strrep("=", 72), "\n", title, "\n", strrep("=", 72), "\n", sep = "")

examples <- list(
  list(title = "Classification: iris species from the four flower measurements",
       formula = Species ~ ., data = iris),
  list(title = "Classification: infertility case status (infert) from age, parity and spontaneous abortions",
       formula = case ~ age + parity + spontaneous,
       data = transform(infert, case = factor(case, labels = c("control", "case")))),
  list(title = "Regression: miles per gallon (mtcars) from the other nine variables",
       formula = mpg ~ ., data = mtcars))

results <- data.frame()
fits <- list()
for (ex in examples) {
  rule(ex$title)
  time <- system.time(fit <- dulmet(ex$formula, ex$data, maxdepth = depth))[["elapsed"]]
  fits[[length(fits) + 1L]] <- fit
  cat("\nOptimal tree of depth ", depth, " (found in ", format(time, digits = 2), " s):\n\n", sep = "")
  print(fit)
  row <- data.frame(data = deparse(ex$formula), measure = if (fit$response$kind == "regression")
                      "squared errors" else "misclassified", dulmet = fit$risk)
  if (has_rpart) {
    g <- greedy(ex$formula, ex$data)
    cat("\nrpart's greedy tree of the same depth:\n\n")
    print(g$fit)
    cat(sprintf("\nRisk: dulmet %s, rpart %s\n", format(fit$risk), format(g$risk)))
    row$rpart <- g$risk
  }
  results <- rbind(results, row)
}

rule("Both risks at depth 3")
print(results, row.names = FALSE)

rule("The iris path: optimal risk for every depth limit")
print(dulmet(Species ~ ., iris, maxdepth = depth, all = TRUE))

dir.create(dirname(png_file), recursive = TRUE, showWarnings = FALSE)
grDevices::png(png_file, width = 1000, height = 700)
if (requireNamespace("partykit", quietly = TRUE)) {
  plot(fits[[1]])
} else {
  # Without partykit, the risk of every depth limit instead.
  plot(dulmet(Species ~ ., iris, maxdepth = depth, all = TRUE))
}
invisible(grDevices::dev.off())
cat("\nWrote", png_file, "\n")
