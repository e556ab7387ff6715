// A node's value orders packed for the sweeps of its two-level solver: in
// each order, every object's value and class side by side, and where it
// stands in the order the node is being cut along. A sweep over one order
// then reads memory in sequence, and a cut is "place below the cut".
#pragma once
#include <cstdint>
#include <vector>

#include "counter_free/context.h"
#include "counter_free/node_frame.h"

namespace dulmet {
namespace counter_free {

class PackedOrders {
 public:
  struct Entry {
    int place;  // in the order cuts follow
    int value;
    int label;  // class of the first response
  };

  explicit PackedOrders(const Context& c) : c_(c), place_(c.n) {}

  // Values and classes of `node` in every order; once per node.
  void pack(const NodeFrame& node);
  // Cuts follow predictor i's order of the packed node from now on.
  void cut_along(const NodeFrame& node, int i);
  // Cuts follow the categories of unordered predictor i (each object's
  // place its category slot) from now on, the subset given by `subset`.
  void cut_by_categories(const NodeFrame& node, int i);
  void set_subset(std::uint32_t index) { subset_ = std::uint64_t{index} << 1; }

  // An object's value and class, as one side of a cut holds them.
  struct Cell {
    int value;
    int label;
  };
  // Places from..to-1 of order q split at the cut: the cells placed below
  // it (in the subset, when cut by categories) appended to `low` (holding
  // nl), the others to `high` (holding nr).
  void split(int q, int cut, int from, int to, Cell* low, int& nl, Cell* high, int& nr) const;

  const Entry* order(int q) const { return entries_.data() + static_cast<std::int64_t>(q) * n_; }

 private:
  const Context& c_;
  int n_ = 0;
  std::vector<Entry> entries_;  // p runs of n_ entries
  std::vector<int> place_;      // by object: its place in the order cuts follow
  bool by_categories_ = false;
  std::uint64_t subset_ = 0;    // by category slot: 1 when it goes left
};

}  // namespace counter_free
}  // namespace dulmet
