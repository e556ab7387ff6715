/*
 * Finds the best single split of a node by giving a shared squares solver the node's objects in
 * value order for each predictor. for_request builds the data, the orders and the solver once;
 * best then refills node_ for each node and translates the outcome. Objects and predictors count
 * from 0 inside and from 1 at the interface.
 */
#include "counter_free/size_squares_leaf_parent.h"

#include <algorithm>
#include <cstddef>

#include "counter_free/context.h"
#include "counter_free/split_data.h"
#include "search/state.h"

namespace dulmet {
namespace counter_free {

std::unique_ptr<SizeSquaresLeafParent> SizeSquaresLeafParent::for_request() {
  if (!squares_serve() || any_categorical_predictor() || nobs < 1 || npred < 1) return nullptr;
  std::unique_ptr<SizeSquaresLeafParent> made(new SizeSquaresLeafParent());
  SquaresData& d = made->d_;
  build_squares(d);
  if (!d.finite) return nullptr;
  // Two-valued data come without value orders.
  if (d.order.empty()) fill_value_orders(d.values, d.n, d.p, d.order);
  made->solver_ = std::make_unique<SquaresLeafParent>(d);
  made->in_node_.assign(d.n, 0);
  return made;
}

void SizeSquaresLeafParent::take_node(int n, const int* list) {
  node_.reserve(d_, n);
  node_.n = n;
  node_.ordered = true;
  for (int t = 0; t < n; ++t) node_.list[t] = list[t] - 1;
  // Large nodes pick their objects out of the whole orders; small ones
  // sort their own (ties in object order, as the whole orders have them).
  const bool pick = static_cast<std::size_t>(n) * 16 >= static_cast<std::size_t>(d_.n);
  // With 1600 objects in all, nodes of 100 or more are picked from the whole orders.
  if (pick)
    for (int t = 0; t < n; ++t) in_node_[node_.list[t]] = 1;
  for (int q = 0; q < d_.p; ++q) {
    int* out = node_.orders.data() + static_cast<std::size_t>(q) * n;
    if (pick) {
      const int* all = d_.sorted(q);
      int k = 0;
      for (int t = 0; t < d_.n; ++t) {
        // Written without a branch: k moves on only past a member, so the next object overwrites a
        // non-member. After the last member, writes land on out[n], which the next predictor's
        // pass refills; the last predictor needs one spare place there.
        out[k] = all[t];
        k += in_node_[all[t]];
      }
      continue;
    }
    const int* col = d_.column(q);
    std::copy(node_.list.begin(), node_.list.begin() + n, out);
    std::sort(out, out + n, [col](int a, int b) { return col[a] < col[b] || (col[a] == col[b] && a < b); });
  }
  if (pick)
    for (int t = 0; t < n; ++t) in_node_[node_.list[t]] = 0;
}

SizeSquaresLeafParent::Answer SizeSquaresLeafParent::best(int n, const int* list, double h,
                                                          int& predictor, int& split) {
  take_node(n, list);
  Outcome out;
  try {
    out = solver_->solve(node_, h, h);
  } catch (const OutOfOrderRisk&) {
    return Answer::unknown;
  }
  // A split that merely equals h loses to the leaf.
  if (out.kind != Outcome::exact || out.predictor < 0 || !(out.value < h)) return Answer::leaf;
  predictor = out.predictor + 1;
  split = out.split;
  return Answer::split;
}

}  // namespace counter_free
}  // namespace dulmet
