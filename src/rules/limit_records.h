// The outputs of searches that answer for many limits at once (depth
// limits 1..C or leaf budgets 1..S): a risk per limit, and one tree record
// per limit with the limit varying fastest. The rules that combine the
// children's answers into the node's live here, for every such search.
#pragma once
#include <cstddef>
#include <cstring>

#include "search/tree_record.h"

namespace dulmet {

// Value v (1..5) of slot s of record r (1..count), the record varying fastest.
inline std::ptrdiff_t record_cell(int count, int r, int v, std::ptrdiff_t s) {
  return (r - 1) + static_cast<std::ptrdiff_t>(count) * ((v - 1) + kSlotValues * (s - 1));
}

// Slots of a full-layout record that fills `levels` levels: 2^levels - 1.
inline std::ptrdiff_t full_slots(int levels) {
  return levels > 0 ? (std::ptrdiff_t{1} << levels) - 1 : 0;
}

class LimitRecords {
 public:
  LimitRecords(double* cells, int count) : cells_(cells), count_(count) {}
  double* cells() const { return cells_; }
  int count() const { return count_; }

  double& at(int r, int v, std::ptrdiff_t s) const { return cells_[record_cell(count_, r, v, s)]; }

  void write_leaf(int r, std::ptrdiff_t s, double risk) const { write_slot(r, s, 0, 0, 0, 0, risk); }
  void write_split(int r, int i, int j, std::ptrdiff_t rightoffset, double risk) const {
    write_slot(r, 1, i, j, 1.0, static_cast<double>(rightoffset), risk);
  }
  void clear(int r, std::ptrdiff_t first, std::ptrdiff_t last) const {
    for (std::ptrdiff_t s = first; s <= last; ++s)
      for (int v = 1; v <= kSlotValues; ++v) at(r, v, s) = -1.0;
  }

  // Slots from..from+count-1 of record `fromr` of `from` go to slots to.. of
  // record r. Slots past a tree's node count may never have been written,
  // so values move as bytes.
  void copy_slots(int r, std::ptrdiff_t to, const LimitRecords& from, int fromr,
                  std::ptrdiff_t fromslot, std::ptrdiff_t count) const {
    for (std::ptrdiff_t s = 0; s < count; ++s)
      for (int v = 1; v <= kSlotValues; ++v)
        std::memcpy(&at(r, v, to + s), &from.at(fromr, v, fromslot + s), sizeof(double));
  }

 private:
  void write_slot(int r, std::ptrdiff_t s, double a, double b, double c, double d,
                  double risk) const {
    at(r, 1, s) = a;
    at(r, 2, s) = b;
    at(r, 3, s) = c;
    at(r, 4, s) = d;
    at(r, 5, s) = risk;
  }
  double* cells_;
  int count_;
};

// Depth limits: entry k (2..C) of the node takes the sum of the children's
// entries k - 1 when that is strictly lower; improved(k, sum) then.
template <class Improved>
void combine_depth_limits(double* risks, int C, const double* left, const double* right,
                          Improved&& improved) {
  for (int k = 2; k <= C; ++k) {
    const double sum = left[k - 2] + right[k - 2];
    if (!(risks[k - 1] > sum)) continue;
    risks[k - 1] = sum;
    improved(k, sum);
  }
}

// The record for limit k adopts split (i, j): the children's records for
// limit k - 1, each a block of 2^(k-1) - 1 slots, go behind slot 1.
inline void adopt_depth_split(const LimitRecords& mine, int k, int i, int j, double sum,
                              const LimitRecords& left, const LimitRecords& right) {
  const std::ptrdiff_t a = full_slots(k - 1);
  mine.write_split(k, i, j, a + 1, sum);
  mine.copy_slots(k, 2, left, k - 1, 1, a);
  mine.copy_slots(k, a + 2, right, k - 1, 1, a);
}

// Where a deeper limit brings nothing strictly better, the shallower tree
// of D slots stands.
inline void keep_shallower_trees(double* risks, int C, const LimitRecords& mine,
                                 std::ptrdiff_t D) {
  for (int k = 2; k <= C; ++k) {
    if (!(risks[k - 2] <= risks[k - 1])) continue;
    risks[k - 1] = risks[k - 2];
    mine.copy_slots(k, 1, mine, k - 1, 1, D);
  }
}

// Leaf budgets: s - k leaves on the left and k on the right, for every
// s = 2..S and k = 1..s-1; a strictly smaller sum replaces entry s, so the
// leaf and then the earliest division win ties; improved(s, k, sum) then.
template <class Improved>
void combine_leaf_budgets(double* risks, int S, const double* left, const double* right,
                          Improved&& improved) {
  for (int s = 2; s <= S; ++s)
    for (int k = 1; k < s; ++k) {
      const double sum = left[s - k - 1] + right[k - 1];
      if (!(risks[s - 1] > sum)) continue;
      risks[s - 1] = sum;
      improved(s, k, sum);
    }
}

// The tree for budget s adopts split (i, j) over the left child's tree for
// s - k and the right child's for k, in the compact layout.
inline void adopt_sized_split(const LimitRecords& mine, int* counts, int s, int k, int i, int j,
                              double sum, const LimitRecords& left, const int* leftcounts,
                              const LimitRecords& right, const int* rightcounts) {
  const int a = leftcounts[s - k - 1], b = rightcounts[k - 1];
  counts[s - 1] = a + b + 1;
  mine.write_split(s, i, j, a + 1, sum);
  mine.copy_slots(s, 2, left, s - k, 1, a);
  mine.copy_slots(s, a + 2, right, k, 1, b);
}

// A budget that brings no strict gain reports the tree of the budget
// below; at the root the slots past each tree's node count are made empty.
inline void keep_smaller_trees(bool root, double* risks, int* counts, int S,
                               const LimitRecords& mine) {
  const std::ptrdiff_t slots = 2 * static_cast<std::ptrdiff_t>(S) - 1;
  for (int s = 2; s <= S; ++s) {
    if (risks[s - 1] >= risks[s - 2]) {
      risks[s - 1] = risks[s - 2];
      counts[s - 1] = counts[s - 2];
      mine.copy_slots(s, 1, mine, s - 1, 1, slots);
    }
    if (root) mine.clear(s, counts[s - 1] + 1, slots);
  }
}

}  // namespace dulmet
