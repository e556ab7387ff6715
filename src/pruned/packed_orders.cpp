/*
 * Lays out a node's objects by predictor order and divides one order at a cut made along another.
 * Packing comes first and zeroes the places, which cutting along a predictor then fills in for the
 * split to compare with the cut.
 */
#include "pruned/packed_orders.h"

namespace dulmet {
namespace pruned {

void PackedOrders::pack(const NodeFrame& node) {
  n_ = node.n;
  const std::size_t cells = static_cast<std::size_t>(n_) * c_.p;
  if (entries_.size() < cells) entries_.resize(cells);
  for (int q = 0; q < c_.p; ++q) {
    const int* s = node.sorted(q);
    const int* col = c_.column(q);
    Entry* e = entries_.data() + static_cast<std::int64_t>(q) * n_;
    for (int t = 0; t < n_; ++t) e[t] = Entry{0, col[s[t]], c_.row(s[t])[0]};
  }
}

void PackedOrders::cut_along(const NodeFrame& node, int i) {
  const int* s = node.sorted(i);
  for (int t = 0; t < n_; ++t) place_[s[t]] = t;
  for (int q = 0; q < c_.p; ++q) {
    const int* sq = node.sorted(q);
    Entry* e = entries_.data() + static_cast<std::int64_t>(q) * n_;
    for (int t = 0; t < n_; ++t) e[t].place = place_[sq[t]];
  }
}

int PackedOrders::split(int q, int cut, Cell* low, Cell* high) const {
  const Entry* e = order(q);
  int nl = 0, nr = 0;
  // Written to both sides, kept on one: no branch on the side.
  for (int t = 0; t < n_; ++t) {
    // The side that does not keep a cell is still written, so low[nl] may be touched one past the
    // final low count; n_ cells per buffer are enough.
    const Cell cell{e[t].value, e[t].label};
    low[nl] = cell;
    high[nr] = cell;
    const int below = e[t].place < cut;
    nl += below;
    nr += 1 - below;
  }
  return nl;
}

}  // namespace pruned
}  // namespace dulmet
