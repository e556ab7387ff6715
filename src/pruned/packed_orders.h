// A node's value orders packed for the sweeps of its two-level solver: in
// each order, every object's value and class side by side, and where it
// stands in the order the node is being cut along. A sweep over one order
// then reads memory in sequence, and a cut is "place below the cut".
#pragma once
#include <cstdint>
#include <vector>

#include "pruned/context.h"
#include "pruned/node_frame.h"

namespace dulmet {
namespace pruned {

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
  // The next cut is the node's marks: an object marked left is placed
  // below a cut of the left side's size, every other one above.
  void cut_at_marks(const NodeFrame& node);

  // An object's value and class, as one side of a cut holds them.
  struct Cell {
    int value;
    int label;
  };
  // Places from..to-1 of order q split at the cut: the cells placed below
  // it appended to `low` (holding nl), the others to `high` (holding nr).
  void split(int q, int cut, int from, int to, Cell* low, int& nl, Cell* high, int& nr) const;

  const Entry* order(int q) const { return entries_.data() + static_cast<std::int64_t>(q) * n_; }

 private:
  const Context& c_;
  int n_ = 0;
  std::vector<Entry> entries_;  // p runs of n_ entries
  std::vector<int> place_;      // by object: its place in the order cuts follow
};

}  // namespace pruned
}  // namespace dulmet
