// The data of one request as the counter-free engines read it, taken once
// from the search state: predictor columns, class labels, measure constants
// and every predictor's value order over all objects. Objects are 0-based.
#pragma once
#include <cstdint>
#include <vector>

#include "counter_free/split_data.h"

namespace dulmet {
namespace counter_free {

// The most categories an unordered predictor may have here: its subsets
// then fit a 32-bit split index.
constexpr int kMostCategories = 31;

struct Context : SplitData {
  int measure = 0;
  int classes = 0, width = 0;  // classes per response column; classes * ndep
  double minh = 0.0, normrisk = 0.0;
  std::vector<int> labels;   // n rows of ndep cells: class - 1 + column * classes
  std::vector<double> prior, loss;
  std::vector<int> classfreq;
  // Unordered predictors: the category count (largest code) of each, 0 for
  // an ordered one; codes 1..categories - 1 can go left, any other never.
  std::vector<int> categories;
  bool any_categorical = false;
  // By predictor: every other predictor is constant, so no subtree can
  // split a category of this one.
  std::vector<unsigned char> alone;
  bool categorical(int q) const { return categories[q] > 0; }
  std::vector<double> move_weight;  // per object: most one object can change a leaf risk
  bool similarity = false;   // moving one object changes an optimum by at most its weight
  // What a leaf adds to a subtree's value beside its risk: 0, or with the
  // fewest-leaves bit a power of two so small that the leaves of a tree
  // never add up to 1, and whole risks plus leaves stay exact doubles.
  double leaf_cost = 0.0;

  // Two-valued data: every predictor takes at most two values, low[q] and
  // high[q]. Each object lists the predictors where it holds the rarer of
  // the two (the high value unless flipped[q]), in CSR form.
  bool two_valued = false;
  std::vector<int> low, high, rare_start, rare_preds;
  std::vector<unsigned char> flipped;

  const int* row(int o) const { return labels.data() + static_cast<std::int64_t>(o) * ndep; }
};

// True when the counter-free engines can serve the data of the current
// driver call: count measures, ordered predictors and unordered ones of at
// most 31 categories, ranges that never wrap.
bool context_serves();

// Largest minus smallest split-space value of predictor i (1-based) over
// all objects of the current driver call.
std::int64_t value_span(int i);
// Whether every node's candidate total fits the engines' 32-bit counts.
bool ranges_serve();

// True when a predictor of the current driver call is unordered.
bool any_categorical_predictor();

// True unless expected risks under the current priors and losses could
// overflow or underflow, in a leaf or in a bound formed from leaves.
bool weights_in_range();

// By object (0-based), the most one object of the current driver call can
// change a leaf risk of misclassification or expected risk.
std::vector<double> object_move_weights();

// Fills the context from the search state of the current driver call.
void build_context(Context& c);

}  // namespace counter_free
}  // namespace dulmet
