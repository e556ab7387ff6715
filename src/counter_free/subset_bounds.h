// Lower bounds of a child's optimum when the child is a union of some of a
// node's categories (one unordered predictor's). A tree of the union,
// restricted to each part, is a tree of that part with as many levels, so
// the union's optimum is at least the sum of its parts' optima: of each
// category alone or of two together, or of a union already searched plus
// the categories added to it. Holds only where a restricted tree is admissible as it is and a
// leaf adds nothing beyond its objects' own costs (no node-size penalty,
// no homogeneity rule, no leaf counted).
#pragma once
#include <cstdint>
#include <vector>

namespace dulmet {
namespace counter_free {

class SubsetBounds {
 public:
  // `parts` categories (bit k of a mask is part k); their bounds come from
  // set_alone. Beyond kMostParts only the categories alone are summed.
  void reset(int parts);
  void set_alone(int part, double optimum);
  // Whether the optima of two parts together are asked for (tabled only).
  bool pairs() const { return tabled_; }
  void set_pair(int a, int b, double optimum);
  // The best bound of the union `mask` (a nonempty set of parts).
  double least(std::uint32_t mask);
  // A lower bound of the union `mask` proven by a search.
  void learn(std::uint32_t mask, double bound);

 private:
  static constexpr int kMostParts = 18;  // 2^18 doubles each for memo and proofs: 4 MiB
  double alone_sum(std::uint32_t mask) const;

  int parts_ = 0;
  bool tabled_ = false;
  std::vector<double> alone_;
  std::vector<double> pair_;    // by a * parts + b, a < b: the two together
  std::vector<double> proven_;  // by mask: what a search proved, -infinity if none
  std::vector<double> best_;    // by mask: the best bound worked out, NaN until asked
};

}  // namespace counter_free
}  // namespace dulmet
