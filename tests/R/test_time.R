# Date, POSIXct and difftime predictors split as the numbers underneath and
# print and predict in their own class.
library(Dulmet)

y <- c(1, 1.2, 0.9, 1.1, 5, 5.2, 4.8, 5.1)
offsets <- c(0, 3, 7, 10, 14, 20, 25, 30)
cases <- list(
  Date = list(x = as.Date("2024-01-01") + offsets, text = "x <= 2024-01-11",
              later = as.Date("2024-01-11") + c(0, 1)),
  POSIXct = list(x = as.POSIXct("2024-01-01 00:00:00", tz = "UTC") + 3600 * offsets,
                 text = "x <= 2024-01-01 10:00:00",
                 later = as.POSIXct(c("2024-01-01 10:00:00", "2024-01-01 10:00:01"), tz = "UTC")),
  difftime = list(x = as.difftime(offsets, units = "mins"), text = "x <= 10 mins",
                  later = as.difftime(c(600, 601), units = "secs")))
for (name in names(cases)) {
  cs <- cases[[name]]
  d <- data.frame(x = cs$x, y = y)
  fit <- dulmet(y ~ x, d, maxdepth = 2)
  plain <- dulmet(y ~ x, data.frame(x = offsets, y = y), maxdepth = 2)
  expect_identical(fit$frame, plain$frame, info = name)
  expect_true(any(grepl(cs$text, capture.output(print(fit)), fixed = TRUE)), info = name)
  # In other units or just past the threshold, new values go by it.
  expect_identical(predict(fit, data.frame(x = cs$later), type = "node"), c(2, 3), info = name)
  expect_error(predict(fit, data.frame(x = offsets)), sprintf("must be of class %s", name),
               info = name)
  if (requireNamespace("partykit", quietly = TRUE))
    expect_identical(unname(predict(partykit::as.party(fit), d, type = "node")) + 0,
                     predict(fit, d, type = "node"), info = name)
}
