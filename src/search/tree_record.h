// Tree record: one slot of five doubles per node (predictor, split index,
// offset to the left child, offset to the right child, risk), preorder.
#pragma once
#include <algorithm>
#include <cstddef>

namespace dulmet {
inline constexpr int kSlotValues = 5;

// `slots` points at slot 1 of a block laid out slot after slot.
inline double* slot_at(double* slots, std::ptrdiff_t k) { return slots + kSlotValues * (k - 1); }

inline void write_leaf(double* slot, double risk) {
  slot[0] = slot[1] = slot[2] = slot[3] = 0.0;
  slot[4] = risk;
}

inline void write_split(double* slot, int predictor, int split, int rightoffset, double risk) {
  slot[0] = predictor;
  slot[1] = split;
  slot[2] = 1.0;
  slot[3] = rightoffset;
  slot[4] = risk;
}

// Marks `count` slots from `first` empty (-1 in all five values).
inline void clear_slots(double* first, std::ptrdiff_t count) {
  if (count > 0) std::fill(first, first + kSlotValues * count, -1.0);
}

inline void copy_slots(double* to, const double* from, std::ptrdiff_t count) {
  if (count > 0) std::copy(from, from + kSlotValues * count, to);
}

// A split node at `tree` with its children's blocks of `left_count` and
// `right_count` slots after it, in preorder; the slots written.
inline int write_split_tree(double* tree, int predictor, int split, double risk, const double* left,
                            int left_count, const double* right, int right_count) {
  write_split(tree, predictor, split, left_count + 1, risk);
  copy_slots(slot_at(tree, 2), left, left_count);
  copy_slots(slot_at(tree, left_count + 2), right, right_count);
  return left_count + right_count + 1;
}
}  // namespace dulmet

extern "C" {
// out(k, j) = in(j, k): one tree's 5 x n slots into an n x 5 block.
void transposecopymaxsizetree(const int* n, double* out, const double* in);
void transposecopymaxsizetreex(const int* n, double* out, const double* in);
}
