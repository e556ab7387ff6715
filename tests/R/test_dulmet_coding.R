# Predictor coding: splits are found on integer codes and must print and
# predict in the user's own values.
library(Dulmet)

split_text <- function(fit) capture.output(print(fit))

# A numeric predictor with duplicates, unsorted: y jumps after x = 4.5, so
# the best split sends x <= 4.5 (an observed value, not a code) left.
x <- c(7, 4.5, 1, 4.5, 9, 2, 7, 1, 6.25, 3)
d <- data.frame(x = x, y = ifelse(x <= 4.5, 10, 20) + seq_along(x) / 100)
fit <- dulmet(y ~ x, d, maxdepth = 2)
expect_identical(fit$rules[[1]]$threshold, 4.5)
expect_true(any(grepl("x <= 4.5", split_text(fit), fixed = TRUE)))
expect_true(any(grepl("x > 4.5", split_text(fit), fixed = TRUE)))
# New values between and beyond the observed ones go by x <= 4.5.
fresh <- data.frame(x = c(4.5, 4.50001, -100, 5, 100, NA))
expect_identical(predict(fit, fresh, type = "node"), c(2, 3, 2, 3, 3, NA))
expect_equal(predict(fit, fresh)[1:2], c(mean(d$y[x <= 4.5]), mean(d$y[x > 4.5])))

# An unordered factor with unused levels: codes cover the used levels
# only, splits name the levels, a level of the factor that the data lack
# goes right, and a level the factor does not have stops predict() with
# the factor's name and the new levels.
colour <- factor(c("red", "blue", "green", "red", "blue", "green", "red", "green"),
                 levels = c("white", "red", "blue", "green", "black"))
d <- data.frame(colour = colour, y = c(1, 5, 1.2, 1.1, 5.2, 1.3, 0.9, 1.25))
fit <- dulmet(y ~ colour, d, maxdepth = 2)
expect_identical(fit$predictors$colour$levels, c("red", "blue", "green"))
expect_identical(sort(fit$rules[[1]]$left), "blue")
expect_true(any(grepl("colour in {blue}", split_text(fit), fixed = TRUE)))
expect_true(any(grepl("colour in {red, green}", split_text(fit), fixed = TRUE)))
expect_identical(predict(fit, d, type = "node"), fit$frame$node[fit$where])
unseen <- data.frame(colour = factor(c("white", "black", "blue"), levels = levels(colour)))
expect_identical(predict(fit, unseen, type = "node"), c(3, 3, 2))
expect_identical(predict(fit, data.frame(colour = c("white", "blue")), type = "node"), c(3, 2))
expect_error(predict(fit, data.frame(colour = c("purple", "blue", "pink"))),
             "factor 'colour' has new levels purple, pink \\(the fit knows white, red, blue, green, black\\)")
expect_identical(predict(fit, data.frame(colour = c("green", "blue", NA)), type = "node"), c(3, 2, NA))

# A categorical split with several levels on each side keeps its subset:
# a, c go one way, b, d the other, which no threshold on codes can do.
g <- factor(rep(c("a", "b", "c", "d"), each = 3))
d <- data.frame(g = g, y = ifelse(g %in% c("a", "c"), 0, 10) + rep(1:3, 4) / 10)
fit <- dulmet(y ~ g, d, maxdepth = 2)
expect_identical(sort(fit$rules[[1]]$left), c("a", "c"))
expect_identical(as.vector(table(fit$where)), c(6L, 6L))
# The sorted scan splits categories by their codes as thresholds.
sorted_fit <- dulmet(y ~ g, d, maxdepth = 2, sorted = TRUE)
left <- sorted_fit$rules[[1]]$left
expect_true(length(left) %in% 1:3 && identical(left, c("a", "b", "c", "d")[seq_along(left)]))
expect_identical(predict(sorted_fit, d, type = "node"), sorted_fit$frame$node[sorted_fit$where])
expect_true(fit$risk < sorted_fit$risk)

# An ordered factor: a threshold on its levels, unused levels included in
# the order when new data has them.
size <- factor(c("s", "xl", "m", "s", "xl", "m", "xl", "s"),
               levels = c("s", "m", "l", "xl"), ordered = TRUE)
d <- data.frame(size = size, y = c(1, 9, 1.5, 1.2, 9.1, 1.4, 8.8, 0.9))
fit <- dulmet(y ~ size, d, maxdepth = 2)
expect_identical(fit$rules[[1]]$threshold, "m")
expect_true(any(grepl("size <= m", split_text(fit), fixed = TRUE)))
expect_identical(predict(fit, data.frame(size = factor(c("l", "m", "s", "xl"),
                                                       levels = levels(size), ordered = TRUE)),
                         type = "node"), c(3, 2, 2, 3))
expect_error(predict(fit, data.frame(size = c("huge", "s"))), "factor 'size' has new level huge \\(the fit knows s, m, l, xl\\)")

# Logical and character predictors.
d <- data.frame(flag = c(TRUE, FALSE, TRUE, FALSE, TRUE, FALSE),
                word = c("x", "y", "y", "x", "x", "y"),
                y = c(5, 1, 5.1, 1.2, 4.9, 0.8), stringsAsFactors = FALSE)
fit <- dulmet(y ~ flag + word, d, maxdepth = 2)
expect_true(any(grepl("flag == FALSE", split_text(fit), fixed = TRUE)))
expect_identical(predict(fit, data.frame(flag = c(FALSE, TRUE), word = "y"), type = "node"),
                 c(2, 3))
expect_error(predict(fit, data.frame(flag = FALSE, word = "z")), "factor 'word' has new level z")
expect_error(predict(fit, data.frame(flag = c(0, 1), word = "x")), "'flag' in newdata must be logical")

# The matrix interface names unnamed columns x1, x2, ... and predicts from
# a matrix by position.
m <- cbind(c(1, 2, 3, 4, 5, 6), c(3, 1, 2, 3, 1, 2))
fit <- dulmet_fit(m, c(0, 0, 0, 1, 1, 1), maxdepth = 2)
expect_identical(names(fit$predictors), c("x1", "x2"))
expect_equal(predict(fit, cbind(c(3.5, 2), c(0, 0))), c(1, 0))

# Codes rank the distinct values, whatever their count: one, two (high or
# low first; the columns of binarised data) or more, for every kind that
# splits on numbers. The values ascend, each as first given (a zero keeps
# its sign), and every object's code leads back to its value.
columns <- list(one = c(3, 3, 3), high_first = c(1, 0, 0, 1, 1), low_first = c(-2.5, 7, 7),
                signed_zero = c(-0, 0, 1, 0), many = c(7, 4.5, 1, 4.5, 9, 2),
                zero_of_three = c(0, 2, -0, 1, -0), negative_zero_of_three = c(-0, 2, 0, 1, 2),
                one_bit_apart = c(1, 1 + 2^-52, 1 - 2^-53, 1, 1 + 2^-52),
                tiny = c(5e-324, 0, -5e-324, -0, 5e-324),
                integer_one_apart = c(1L, 0L, 0L, 1L), integer_negative = c(-3L, -2L, -3L),
                integer_two_apart = c(4L, 2L, 4L), integer_of_three = c(7L, 5L, 6L, 5L),
                integer_extremes = c(.Machine$integer.max, -.Machine$integer.max, 0L),
                integer_lowest_pair = c(-.Machine$integer.max, 1L - .Machine$integer.max),
                infinite = c(Inf, -Inf, 0, Inf), integer = c(5L, 2L, 5L),
                logical = c(TRUE, FALSE, TRUE),
                date = as.Date(c("2024-03-01", "2023-01-05", "2024-03-01")))
for (name in names(columns)) {
  x <- columns[[name]]
  cp <- Dulmet:::code_predictor(x, name)
  v <- if (inherits(x, "Date")) as.double(unclass(x)) else as.vector(x)
  distinct <- sort(unique(v))
  expect_identical(cp$values, distinct, info = name)
  expect_identical(1 / as.double(cp$values), 1 / as.double(distinct), info = name)
  expect_identical(cp$codes, match(v, distinct), info = name)
}

# Two-valued columns given high value first: the fit's own leaves are
# where its printed thresholds send the training rows.
d <- data.frame(a = c(1, 0, 1, 0, 1, 0, 0, 1), b = c(0, 0, 1, 1, 0, 0, 1, 1),
                y = c(5, 1, 9, 2, 5.2, 1.1, 2.3, 8.8))
fit <- dulmet(y ~ a + b, d, maxdepth = 3)
expect_identical(predict(fit, d, type = "node"), fit$frame$node[fit$where])
expect_identical(vapply(fit$predictors, function(p) p$values, c(0, 0)),
                 cbind(a = c(0, 1), b = c(0, 1)))
