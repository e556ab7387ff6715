#include "counter_free/subset_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace dulmet {
namespace counter_free {

void SubsetBounds::reset(int parts) {
  parts_ = parts;
  alone_.assign(parts, 0.0);
  tabled_ = parts <= kMostParts;
  if (!tabled_) return;
  pair_.assign(static_cast<std::size_t>(parts) * parts, 0.0);
  const std::size_t masks = std::size_t{1} << parts;
  proven_.assign(masks, -std::numeric_limits<double>::infinity());
  best_.assign(masks, std::numeric_limits<double>::quiet_NaN());
  best_[0] = 0.0;
}

void SubsetBounds::set_alone(int part, double optimum) { alone_[part] = optimum; }

void SubsetBounds::set_pair(int a, int b, double optimum) {
  pair_[static_cast<std::size_t>(a) * parts_ + b] = optimum;
}

double SubsetBounds::alone_sum(std::uint32_t mask) const {
  double sum = 0.0;
  for (int k = 0; k < parts_; ++k)
    if ((mask >> k) & 1u) sum += alone_[k];
  return sum;
}

// A union is bounded by each of its parts (or the lowest with another)
// taken off, their optimum added back; worked out once per union.
double SubsetBounds::least(std::uint32_t mask) {
  if (!tabled_) return alone_sum(mask);
  double& best = best_[mask];
  if (!std::isnan(best)) return best;
  double b = proven_[mask];
  // The lowest part is in every partition's first piece: it alone, or it
  // with one other part.
  const int k = __builtin_ctz(mask);
  const std::uint32_t rest = mask & ~(std::uint32_t{1} << k);
  b = std::max(b, least(rest) + alone_[k]);
  for (int j = k + 1; j < parts_; ++j)
    if ((rest >> j) & 1u)
      b = std::max(b, least(rest & ~(std::uint32_t{1} << j)) + pair_[static_cast<std::size_t>(k) * parts_ + j]);
  // A union searched before, with parts added.
  for (int t = 0; t < parts_; ++t)
    if (t != k && ((mask >> t) & 1u)) b = std::max(b, least(mask & ~(std::uint32_t{1} << t)) + alone_[t]);
  best = b;
  return b;
}

void SubsetBounds::learn(std::uint32_t mask, double bound) {
  if (!tabled_) return;
  proven_[mask] = std::max(proven_[mask], bound);
  if (!std::isnan(best_[mask])) best_[mask] = std::max(best_[mask], bound);
}

}  // namespace counter_free
}  // namespace dulmet
