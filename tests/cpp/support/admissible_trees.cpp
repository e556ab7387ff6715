/*
 * Answers from the raw data what an exhaustive search asks at a node: its cost as a leaf, whether
 * it may be split, and whether a partition comes from some predictor. Objects and predictors are
 * numbered from 1. The measures receive object numbers only, so their global state must be set up
 * first.
 */
#include "support/admissible_trees.h"

#include <algorithm>
#include <set>

#include "measures/measures.h"
#include "search/state.h"

namespace dulmet_test {

int value_of(const Data& d, int o, int i) {
  return static_cast<int>(d.x[static_cast<std::size_t>(i - 1) * d.nobs + (o - 1)]);
}
bool is_categorical(const Data& d, int i) { return d.predtype[i - 1] == 1; }
int categories_of(const Data& d, int i) {
  int most = value_of(d, 1, i);
  for (int o = 2; o <= d.nobs; ++o) most = std::max(most, value_of(d, o, i));
  return most;
}

double heterogeneity(const Objects& objects) {
  const int n = static_cast<int>(objects.size());
  return getheterogeneity(&n, objects.data());
}

double leaf_value(const Objects& objects, int minnodesize) {
  return static_cast<int>(objects.size()) < minnodesize ? dulmet::kPenaltyRisk
                                                         : heterogeneity(objects);
}

bool may_split(const Objects& objects, int level, int maxlevel, int minnodesize) {
  const int n = static_cast<int>(objects.size());
  // A node of exactly minnodesize objects is an unpenalised leaf but is not split: at 5, five
  // objects stop and six may go on.
  if (level >= maxlevel || n <= minnodesize) return false;
  const double h = heterogeneity(objects);
  return !veryhomogeneous(&h, &n);
}

// Sides are not interchangeable: with three categories, {1, 3} against {2} fails and {2} against
// {1, 3} fits, so callers try both orders.
bool predictor_sends_left(const Data& d, int i, const Objects& left, const Objects& right) {
  if (is_categorical(d, i)) {
    const int ncat = categories_of(d, i);
    if (ncat < 2 || ncat > 31) return false;
    std::set<int> leftcats;
    bool fits = true;
    for (int o : left) {
      const int c = value_of(d, o, i);
      fits &= c >= 1 && c <= ncat - 1;  // the last category always goes right
      leftcats.insert(c);
    }
    for (int o : right) fits &= leftcats.count(value_of(d, o, i)) == 0;
    return fits;
  }
  // Both sides must hold an object.
  int highleft = value_of(d, left[0], i), lowright = value_of(d, right[0], i);
  for (int o : left) highleft = std::max(highleft, value_of(d, o, i));
  for (int o : right) lowright = std::min(lowright, value_of(d, o, i));
  return highleft < lowright;
}

bool some_split_sends_left(const Data& d, const Objects& left, const Objects& right) {
  for (int i = 1; i <= d.npred; ++i)
    if (predictor_sends_left(d, i, left, right)) return true;
  return false;
}

}  // namespace dulmet_test
