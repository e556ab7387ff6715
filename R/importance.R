# Variable importance: the risk each split takes off its node, that is the
# node's risk as a leaf less its two children's risks as leaves, summed over
# the splits on each predictor. Predictors without a split are left out;
# the largest comes first.
importance <- function(frame, node_risk, predictor_names) {
  split <- which(frame$var > 0L)
  if (!length(split)) return(stats::setNames(double(0), character(0)))
  gain <- node_risk[split] - node_risk[frame$left[split]] - node_risk[frame$right[split]]
  # Summed per predictor in the order of the splits, so that equal totals
  # keep the order of their predictors' first splits.
  used <- unique(frame$var[split])
  total <- vapply(used, function(p) sum(gain[frame$var[split] == p]), 0)
  names(total) <- predictor_names[used]
  total[order(-total)]
}
