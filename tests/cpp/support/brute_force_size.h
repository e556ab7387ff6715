// Test-only oracles for the size-limited searches, independent of their
// recursion: an explicit enumeration of every tree, and a replay of a
// compact tree record on the data. Both read the search state that a
// StateScope has set up.
#pragma once
#include <functional>
#include <string>

namespace dulmet_test {

// The lowest risk over every tree grown from the root (all objects, level
// 0) with at most `maxleaves` leaves and no leaf below level maxlevel. The
// root takes the best split tree below boundh if there is one, else stays
// a leaf. Children keep their parent's order, so every leaf risk is summed
// in the order the searches use, and the result is exact.
double brute_force_size_risk(int maxleaves);

// Value v (1..5) of slot k (1-based) of one tree record.
using SlotReader = std::function<double(int k, int v)>;

struct RecordReplay {
  std::string fault;  // empty: the record is a valid tree of the data
  int nodes = 0, leaves = 0;
};

// Follows the offsets of a compact record from slot 1 over `slots` slots,
// splitting the root's objects as each slot says. Checks that every leaf
// value is the leaf's own risk, every split value the sum of its children,
// each right offset one more than the left block, no leaf below maxlevel,
// and, when `tail_empty`, that every slot after the tree is empty.
RecordReplay replay_size_record(const SlotReader& slot, int slots, bool tail_empty = true);

}  // namespace dulmet_test
