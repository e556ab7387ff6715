# The library's algorithm word and status codes, named once on the R side.
# src/search/algotype.h and src/search/status_codes.h hold the same values
# under the same names (kCounterFreeBit here is counter_free_bit); a test
# compares them.

# The algorithm word: the search type in bits 0-1, then flags.
search_type_mask <- 3L
type_risk <- 0L
type_tree <- 1L
type_branch_and_bound <- 2L
every_limit_bit <- 4L
sorted_bit <- 8L
lookahead_bit <- 16L
counter_free_bit <- 64L
# With the counter-free bit, on depth tree searches of misclassification:
# the fewest leaves among the optimal trees.
fewest_leaves_bit <- 32L
# With the counter-free bit: threads, root chunks and the chunk solved.
threads_shift <- 8L
threads_mask <- 255L
chunks_shift <- 16L
chunks_mask <- 127L
chunk_shift <- 23L
chunk_mask <- 127L

# The status codes.
status_depth_branch_and_bound <- 1L
status_size_sorted <- 2L
status_size_sorted_tree <- 3L
status_completed <- 45L
reject_nobs <- 101L
reject_ndep <- 102L
reject_npred <- 103L
reject_ntrees <- 104L
reject_maxdepth <- 105L
reject_maxsize <- 106L
reject_unrepresentable <- 107L
reject_ntreevalues <- 108L
reject_nnodes <- 109L
reject_ntrees_for_search <- 110L
reject_class_code <- 111L
reject_absent_class <- 112L
reject_predictor_value <- 113L
reject_response_value <- 114L
reject_too_many_classes <- 115L
reject_root_chunk <- 116L
reject_undivided_chunks <- 117L
reject_fewest_leaves <- 118L
fail_memory <- 120L
fail_internal <- 121L
stop_aborted <- 122L

# What each code other than completion means, keyed by the code.
status_meaning <- character()
status_meaning[as.character(status_depth_branch_and_bound)] <-
  "branch and bound was asked for a depth-limited search"
status_meaning[as.character(status_size_sorted)] <- "a sorted search was asked for a size-limited search"
status_meaning[as.character(status_size_sorted_tree)] <-
  "a sorted search was asked for a size-limited search"
status_meaning[as.character(reject_nobs)] <- "there are no observations"
status_meaning[as.character(reject_ndep)] <- "there is no response column"
status_meaning[as.character(reject_npred)] <- "the number of predictors is negative"
status_meaning[as.character(reject_ntrees)] <- "no tree was asked for"
status_meaning[as.character(reject_maxdepth)] <- "maxdepth is below 1"
status_meaning[as.character(reject_maxsize)] <- "maxsize is negative"
status_meaning[as.character(reject_unrepresentable)] <-
  "the tree is too deep or too large to be represented"
status_meaning[as.character(reject_ntreevalues)] <- "the tree record is too small for the search"
status_meaning[as.character(reject_nnodes)] <- "the tree block has too few rows"
status_meaning[as.character(reject_ntrees_for_search)] <- "the number of trees does not match the search"
status_meaning[as.character(reject_class_code)] <- "a class code is below 1"
status_meaning[as.character(reject_absent_class)] <-
  "a class has no observations, so the expected risk is undefined"
status_meaning[as.character(reject_predictor_value)] <-
  "a predictor value is not finite or does not fit a 32-bit integer"
status_meaning[as.character(reject_response_value)] <-
  "a class code is not finite or does not fit a 32-bit integer"
status_meaning[as.character(reject_too_many_classes)] <- "there are too many classes for the loss matrices"
status_meaning[as.character(reject_root_chunk)] <- "the root chunk index is not below the number of chunks"
status_meaning[as.character(reject_undivided_chunks)] <-
  "root chunks were asked of a search that cannot be divided"
status_meaning[as.character(reject_fewest_leaves)] <-
  "the fewest leaves were asked of a search that does not count them"
status_meaning[as.character(fail_memory)] <- "memory for the search could not be had"
status_meaning[as.character(fail_internal)] <- "the search broke an internal invariant"
status_meaning[as.character(stop_aborted)] <- "the search was stopped before it had a result"
