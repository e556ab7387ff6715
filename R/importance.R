# Variable importance: the risk each split takes off its node, that is the
# node's risk as a leaf less its two children's risks as leaves, summed over
# the splits on each predictor. Predictors without a split are left out;
# the largest comes first.
importance <- function(frame, node_risk, predictor_names) {
  split <- which(frame$var > 0L)
  if (!length(split)) return(stats::setNames(double(0), character(0)))
  gain <- node_risk[split] - node_risk[frame$left[split]] - node_risk[frame$right[split]]
  total <- tapply(gain, factor(predictor_names[frame$var[split]],
                               levels = unique(predictor_names[frame$var[split]])), sum)
  total <- stats::setNames(as.double(total), names(total))
  total[order(-total)]
}
