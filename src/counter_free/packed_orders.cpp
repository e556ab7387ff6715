/*
 * Packs a node's value orders into runs of entries and divides any stretch of a run into the two
 * sides of a cut. Pack comes first, then one of the two cut methods fills in the places, and split
 * reads them. Changing the cut rewrites places alone; values and labels stay until the next pack.
 */
#include "counter_free/packed_orders.h"

#include "counter_free/subset_walk.h"

namespace dulmet {
namespace counter_free {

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
  by_categories_ = false;
  const int* s = node.sorted(i);
  // Inverts the order: objects 4, 2, 7 get places 0, 1, 2, so a cut of 2 sends 4 and 2 low.
  for (int t = 0; t < n_; ++t) place_[s[t]] = t;
  for (int q = 0; q < c_.p; ++q) {
    const int* sq = node.sorted(q);
    Entry* e = entries_.data() + static_cast<std::int64_t>(q) * n_;
    for (int t = 0; t < n_; ++t) e[t].place = place_[sq[t]];
  }
}

void PackedOrders::cut_by_categories(const NodeFrame& node, int i) {
  const int* col = c_.column(i);
  const int top = c_.categories[i];
  for (int q = 0; q < c_.p; ++q) {
    const int* sq = node.sorted(q);
    Entry* e = entries_.data() + static_cast<std::int64_t>(q) * n_;
    for (int t = 0; t < n_; ++t) e[t].place = category_slot(col[sq[t]], top);
  }
  by_categories_ = true;
}

// Each side needs room for one cell past those it keeps, as a cell is written to both.
void PackedOrders::split(int q, int cut, int from, int to, Cell* low, int& nl, Cell* high,
                         int& nr) const {
  const Entry* e = order(q);
  int l = nl, r = nr;
  // Written to both sides, kept on one: no branch on the side.
  if (by_categories_) {
    for (int t = from; t < to; ++t) {
      const Cell cell{e[t].value, e[t].label};
      low[l] = cell;
      high[r] = cell;
      // Subset index 5 is held as binary 1010, so slots 1 and 3 go low and slot 0 stays high; the
      // cut is not read.
      const int below = static_cast<int>((subset_ >> e[t].place) & 1u);
      l += below;
      r += 1 - below;
    }
  } else {
    for (int t = from; t < to; ++t) {
      const Cell cell{e[t].value, e[t].label};
      low[l] = cell;
      high[r] = cell;
      const int below = e[t].place < cut;
      l += below;
      r += 1 - below;
    }
  }
  nl = l;
  nr = r;
}

}  // namespace counter_free
}  // namespace dulmet
