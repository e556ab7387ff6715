// A lower bound of a subtree's misclassification from a similar object
// set solved before: each object that the solved set has and this one has
// not can lower the optimum by at most one per response column, and an object this one has in
// addition cannot lower it (a split it makes valid only adds trees, and a
// split left with an empty side collapses into its other child). Holds for
// every depth and leaf limit as long as no leaf carries the minimum-size
// penalty and no node stops for homogeneity.
#pragma once
#include <vector>

namespace dulmet {
namespace counter_free {

class SimilarityBound {
 public:
  // levels: the most levels left that any subtree has; budgets: the
  // largest leaf budget; weight: what one object can add to a risk.
  SimilarityBound(int levels, int budgets, int weight);

  // The bound for (levels, budget) of the ascending list, 0 when nothing
  // kept helps.
  double bound(int levels, int budget, int n, const int* list) const;
  // Keeps an exact risk; the set replaces the older of the two kept for
  // these levels unless it is the newer one already.
  void keep(int levels, int budget, int n, const int* list, double risk);

 private:
  struct Kept {
    std::vector<int> list;
    std::vector<double> risk;  // by budget, -1: unknown
  };
  Kept& slot_for(int levels, int n, const int* list);

  int budgets_, weight_;
  std::vector<Kept> kept_;       // two per levels value
  std::vector<int> newest_;      // which of the two is the newer
};

}  // namespace counter_free
}  // namespace dulmet
