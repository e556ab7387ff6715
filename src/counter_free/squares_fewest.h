// The fewest leaves that reach a risk, for sums of squares: for every
// leaf budget s = 1..S, the least risk of a tree of at most s leaves (what
// the all-sizes risk search gives) wherever that risk is at most a bound,
// and +infinity where it is above it.
//
// A tree's risk is its leaves' one-pass risks added up child by child, and
// rounded addition is monotone, so the least risk of a node is the least
// sum of its children's least risks, whatever order anything is tried in:
// every value below is the exact double the all-sizes search computes.
// Two searches share one cache by object set and levels left:
//  - the least risk over every tree within the levels (no leaf count),
//    searched under an upper bound and known exactly below it, else as a
//    proven lower bound; it bounds every budget of the set from below;
//  - the front of a set: for each leaf count k, the least risk of a tree of
//    at most k leaves, where it falls and lies below a ceiling. A split
//    enters a front only when its children's least risks add up below the
//    ceiling, and each child's front is needed only below what the
//    ceiling leaves beside the other child's least risk.
// With the bound near the optimum the fronts stay on the few near-optimal
// splits, while the all-sizes search keeps every budget of every node.
#pragma once

namespace dulmet {
namespace counter_free {

// True when the current driver call can be served: sums of squares on
// ordered predictors, every square finite; for the tree, also no one-pass
// risk that can round below zero.
bool squares_fewest_serve(bool tree);

// Writes risks[0..S-1] for the root list as above, for the bound `below`
// (a risk counts when it is at most `below`). Throws std::bad_alloc when
// memory cannot be had; a stopped search leaves +infinity where it had no
// answer yet.
void squares_fewest_risks(int n, const int* list, int S, double below, double* risks);

// The size-limited tree search's tree (2S - 1 slots at `tree`, those it
// does not use marked empty) and risk at the fewest budget of at most S
// whose least risk is at most `below`, found from the same fronts, so the
// tree search itself never runs: there it is the first candidate, in the
// tree search's order, whose children's least risks add up to the least. Returns its slots; 0, with risk
// +infinity, where no budget reaches `below` or the search was stopped.
// Throws std::bad_alloc as above.
int squares_fewest_tree(int n, const int* list, int S, double below, double* risk, double* tree);

}  // namespace counter_free
}  // namespace dulmet
