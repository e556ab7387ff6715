/*
 * Bounds a risk from below by taking a kept set's risk and subtracting the weight for each of its
 * objects that the asked list lacks. Two sets are kept per levels value, each with risks indexed
 * by budget. Both lists must ascend, because they are compared in a single merge pass.
 */
#include "counter_free/size_similarity.h"

#include <algorithm>
#include <cstring>

namespace dulmet {
namespace counter_free {
namespace {

// |a \ b| for ascending lists, stopping once it reaches `enough`.
int missing_from(const std::vector<int>& a, int n, const int* b, int enough) {
  int missing = 0, t = 0;
  for (const int o : a) {
    while (t < n && b[t] < o) ++t;
    if (t < n && b[t] == o) continue;
    if (++missing >= enough) break;
  }
  return missing;
}

bool same_list(const std::vector<int>& a, int n, const int* b) {
  return static_cast<int>(a.size()) == n && std::memcmp(a.data(), b, sizeof(int) * n) == 0;
}

}  // namespace

SimilarityBound::SimilarityBound(int levels, int budgets, int weight)
    : budgets_(budgets), weight_(weight), kept_(2 * static_cast<std::size_t>(std::max(levels, 0) + 1)),
      newest_(std::max(levels, 0) + 1, 0) {}

double SimilarityBound::bound(int levels, int budget, int n, const int* list) const {
  if (levels < 0 || levels >= static_cast<int>(newest_.size()) || budget > budgets_) return 0.0;
  double best = 0.0;
  for (int k = 0; k < 2; ++k) {
    const Kept& s = kept_[2 * levels + k];
    // An unknown risk of -1 is never above best, which starts at 0, so it is skipped here too.
    if (s.risk.empty() || s.risk[budget] <= best) continue;
    // The count at which this set can no longer beat best: risk 10, best 4 and weight 2 give 4,
    // and four missing objects would leave only 2.
    const int enough = static_cast<int>((s.risk[budget] - best) / weight_) + 1;
    const int missing = missing_from(s.list, n, list, enough);
    best = std::max(best, s.risk[budget] - static_cast<double>(weight_) * missing);
  }
  return best;
}

SimilarityBound::Kept& SimilarityBound::slot_for(int levels, int n, const int* list) {
  Kept* pair = &kept_[2 * levels];
  // A match in either slot keeps its risks for other budgets and leaves newest_ alone.
  for (int k = 0; k < 2; ++k)
    if (same_list(pair[k].list, n, list)) return pair[k];
  const int older = 1 - newest_[levels];
  newest_[levels] = older;
  Kept& s = pair[older];
  s.list.assign(list, list + n);
  s.risk.assign(budgets_ + 1, -1.0);
  return s;
}

void SimilarityBound::keep(int levels, int budget, int n, const int* list, double risk) {
  if (levels < 0 || levels >= static_cast<int>(newest_.size()) || budget > budgets_) return;
  slot_for(levels, n, list).risk[budget] = risk;
}

}  // namespace counter_free
}  // namespace dulmet
