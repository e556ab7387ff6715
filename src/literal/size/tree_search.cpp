// The size-limited search that also records the winning tree, in the
// compact layout: a node's slot, then exactly the slots of its left
// subtree, then those of its right subtree.
#include "hooks/callbacks.h"
#include "rules/budget_range.h"
#include "rules/poll_rule.h"
#include "search/tree_record.h"
#include "literal/size/literal_size.h"
#include "literal/size/size_node.h"

namespace dulmet {
namespace size_limited {
namespace {

// Where one child of the split in progress writes its tree; a child keeps
// its side's record whichever child is searched first.
struct ChildRecord {
  double* slots;
  int nodecount = 0;
};

double search(Arena& arena, int level, int n, const int* list, int limit, double* tree,
              int& nodecount) {
  bump(nn);
  Frame frame(arena);
  NodeSplits node(frame, n);
  const int total = node.read_ranges(n, list);
  double risk = getheterogeneity(&n, list);
  write_leaf(slot_at(tree, 1), risk);
  const std::ptrdiff_t slots = 2 * static_cast<std::ptrdiff_t>(limit) - 1;
  if (limit >= 2) clear_slots(slot_at(tree, 2), slots - 1);
  nodecount = 1;
  if (stays_leaf(level, n, limit, total, risk)) {
    slot_at(tree, 1)[4] = risk;
    return risk;
  }

  const BudgetRange budgets = budget_range(limit, maxlevel - level);
  // A child receives at most limit - 1 leaves: 2 * limit - 3 slots.
  ChildRecord left{frame.take<double>(kSlotValues * (slots - 2))};
  ChildRecord right{frame.take<double>(kSlotValues * (slots - 2))};
  const bool root = level == 0;
  // The root starts from the caller's upper bound, not its own leaf risk.
  if (root) risk = boundh;
  bool improved = false;
  const bool finished = node.for_each_split(current_limits(), level, n, list, [&](int i, int j) {
    bump(ns);
    if (!budgets.admissible()) return;
    const SearchOrder kids(node);
    ChildRecord& firstrecord = kids.left_first ? left : right;
    ChildRecord& secondrecord = kids.left_first ? right : left;
    for (int b = budgets.half; b >= budgets.lowest(); --b) {
      const double r1 = search(arena, level + 1, kids.nfirst, kids.first, b, firstrecord.slots,
                               firstrecord.nodecount);
      // A smaller budget cannot lower the first child's risk.
      if (r1 >= risk) break;
      bump(nst);
      const double r2 = search(arena, level + 1, kids.nsecond, kids.second, limit - b,
                               secondrecord.slots, secondrecord.nodecount);
      if (r1 + r2 < risk) {
        risk = r1 + r2;
        improved = true;
        // Adopted at once: the next division overwrites the child records.
        nodecount = left.nodecount + right.nodecount + 1;
        write_split(slot_at(tree, 1), i, j, left.nodecount + 1, risk);
        copy_slots(slot_at(tree, 2), left.slots, left.nodecount);
        copy_slots(slot_at(tree, left.nodecount + 2), right.slots, right.nodecount);
      }
    }
  });
  if (!finished) return risk;
  // An earlier, larger best tree may have left slots behind.
  if (nodecount <= slots - 1) clear_slots(slot_at(tree, nodecount + 1), slots - nodecount);
  if (root && !improved) risk = getheterogeneity(&n, list);
  return risk;
}

}  // namespace
}  // namespace size_limited

void literal::size_tree(int level, int n, const int* list, int S, double* risk, double* tree,
                        int* nodecount) {
  Arena arena;
  *risk = size_limited::search(arena, level, n, list, S, tree, *nodecount);
}
}  // namespace dulmet
