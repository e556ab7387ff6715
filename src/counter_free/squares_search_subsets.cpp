// The subset splits of an unordered predictor at a node of two or more
// split levels.
#include "counter_free/squares_search.h"

#include <algorithm>

#include "hooks/callbacks.h"

namespace dulmet {
namespace counter_free {

// Every subset in index order, each split searched for a risk below the
// best so far (and `limit`): the first strictly best.
SquaresEngine::PredictorBest SquaresEngine::search_subsets(int level, int levels, int i,
                                                           double limit) {
  SquaresFrame& f = frame(level);
  SquaresSubsets& subsets = *subsets_[level];
  subsets.gather(f, i);
  PredictorBest b;
  b.predictor = i;
  double r = limit;
  subsets.run([&](std::uint32_t index, const SideSums& left, const SideSums&) {
    if (poll_.tick()) return false;
    const int split = static_cast<int>(index);
    f.mark(d_, i, split);
    if (level == 0 && !worker_) {
      int pi = i + 1, pv = split;
      outputprogress(&pi, &pv);
    }
    const SquaresSplit v = try_split(level, levels, left.m, r, d_.floor, d_.floor);
    if (v.exact && v.sum < r && !poll_.stopped()) {
      r = v.sum;
      b.cut = 0;
      b.split = split;
      b.value = v.sum;
      b.first = v.first;
    }
    // Nothing costs less than the floor.
    return !poll_.stopped() && r > d_.floor;
  });
  return b;
}

}  // namespace counter_free
}  // namespace dulmet
