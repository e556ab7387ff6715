// What the counter-free depth engines answer from their node search: the
// root's optimum, the optimal tree in the full layout, and one risk and
// tree per depth limit. Both engines (count measures, sums of squares)
// derive from DepthRecords<Engine> and give it, as friends:
//   Outcome solve_node(int level, int levels, double bound);
//   void fill_root();                              // frame 0 holds the root
//   void mark_children(int level, const Outcome&); // the node's split marked
//   void fill_child(int level, unsigned char side);  // frame level + 1
//   double recorded(double value) const;           // a risk as records hold it
//   Poll& poll();
//   int max_levels() const;
#pragma once
#include <cstddef>
#include <limits>
#include <vector>

#include "counter_free/poll.h"
#include "counter_free/set_cache.h"
#include "search/tree_record.h"

namespace dulmet {
namespace counter_free {

template <class Engine>
class DepthRecords {
 public:
  // The root's optimum within `levels` split levels; under a `bound` it
  // is exact only when below it, else a proven lower bound.
  double risk(int levels, double bound = std::numeric_limits<double>::infinity()) {
    engine().fill_root();
    return engine().solve_node(0, levels, bound).value;
  }
  // The optimal tree within the depth limit, in the full layout.
  double tree(double* record) {
    Engine& e = engine();
    e.fill_root();
    const Outcome root = e.solve_node(0, e.max_levels(), kUnbounded);
    e.poll().hold();
    write_tree(0, e.max_levels(), record, (std::ptrdiff_t{1} << e.max_levels()) - 1, &root);
    return root.value;
  }
  // One risk per depth limit 1..maxlevel + 1 and, with `trees`, one tree
  // per limit (the limit varying fastest in the buffer).
  void all(double* risks, double* trees) {
    Engine& e = engine();
    const int limits = e.max_levels() + 1;
    e.fill_root();
    // roots[d]: exact when d split levels do strictly better than d - 1.
    std::vector<Outcome> roots(limits);
    roots[0] = e.solve_node(0, 0, kUnbounded);
    risks[0] = roots[0].value;
    for (int d = 1; d < limits; ++d) {
      Outcome o = e.poll().stopped() ? Outcome{} : e.solve_node(0, d, risks[d - 1]);
      // A limit whose search was cut short keeps the tree of the limit below.
      if (e.poll().stopped() || (o.kind == Outcome::exact && !(o.value < risks[d - 1])))
        o.kind = Outcome::lower;
      roots[d] = o;
      risks[d] = o.kind == Outcome::exact ? o.value : risks[d - 1];
    }
    if (!trees) return;
    e.poll().hold();
    for (int k = 1; k <= limits; ++k) write_limit(0, k, trees + (k - 1), limits, 0, &roots);
  }

 protected:
  static constexpr double kUnbounded = std::numeric_limits<double>::infinity();

  // The node of frame `level` as searched within `levels` (or as `known`)
  // with its subtree, in the full layout.
  void write_tree(int level, int levels, double* slot, std::ptrdiff_t side_slots,
                  const Outcome* known) {
    Engine& e = engine();
    const Outcome o = known ? *known : e.solve_node(level, levels, kUnbounded);
    if (o.predictor < 0) {
      write_leaf(slot, e.recorded(o.value));
      return;
    }
    write_split(slot, o.predictor + 1, o.split, static_cast<int>(side_slots + 1),
                e.recorded(o.value));
    e.mark_children(level, o);
    const std::ptrdiff_t below = (side_slots - 1) / 2;
    // The children as they were searched: an interrupted search may answer
    // with the tree it had found with fewer levels.
    const int child_levels = o.levels - 1;
    e.fill_child(level, kLeftChild);
    write_tree(level + 1, child_levels, slot + kSlotValues, below, nullptr);
    e.fill_child(level, kRightChild);
    write_tree(level + 1, child_levels, slot + kSlotValues * (side_slots + 1), below, nullptr);
  }

  // The record of `limit` at this node: its best split when that beats the
  // next lower limit strictly, else the lower limit's record.
  void write_limit(int level, int limit, double* base, std::ptrdiff_t stride, std::ptrdiff_t slot,
                   const std::vector<Outcome>* root) {
    Engine& e = engine();
    double* at = base + kSlotValues * stride * slot;
    auto put = [&](double a, double b, double c, double d, double v) {
      at[0] = a, at[stride] = b, at[2 * stride] = c, at[3 * stride] = d, at[4 * stride] = v;
    };
    if (limit == 1) {
      put(0, 0, 0, 0, e.recorded(root ? (*root)[0].value : e.solve_node(level, 0, kUnbounded).value));
      return;
    }
    Outcome o;
    if (root) {
      o = (*root)[limit - 1];
    } else {
      const double below = e.solve_node(level, limit - 2, kUnbounded).value;
      o = e.solve_node(level, limit - 1, below);
      if (o.kind == Outcome::exact && !(o.value < below)) o.kind = Outcome::lower;
    }
    if (o.kind != Outcome::exact || o.predictor < 0) {
      write_limit(level, limit - 1, base, stride, slot, root);
      return;
    }
    const std::ptrdiff_t half = std::ptrdiff_t{1} << (limit - 1);
    put(o.predictor + 1, o.split, 1, static_cast<double>(half), e.recorded(o.value));
    e.mark_children(level, o);
    e.fill_child(level, kLeftChild);
    write_limit(level + 1, limit - 1, base, stride, slot + 1, nullptr);
    e.fill_child(level, kRightChild);
    write_limit(level + 1, limit - 1, base, stride, slot + half, nullptr);
  }

 private:
  static constexpr unsigned char kLeftChild = 1, kRightChild = 0;
  Engine& engine() { return static_cast<Engine&>(*this); }
};

}  // namespace counter_free
}  // namespace dulmet
