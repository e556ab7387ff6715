// What every depth search does at a node before and around its split loop:
// the node's scratch, the leaf rule, the per-split hooks and the order in
// which the two children of a split are searched.
#pragma once

#include "hooks/callbacks.h"
#include "measures/measures.h"
#include "search/counters.h"
#include "search/scratch.h"
#include "search/state.h"
#include "splits/splits.h"

namespace dulmet {

// Predictor ranges and the two child lists of one node, taken from the
// node's frame and rewritten for every split index.
struct NodeScratch {
  int* minm;
  int* maxm;
  int* left;
  int* right;
  NodeScratch(Frame& frame, int n)
      : minm(frame.take<int>(npred)),
        maxm(frame.take<int>(npred)),
        left(frame.take<int>(n)),
        right(frame.take<int>(n)) {}
};

// Fills the ranges and returns the candidate total of the node.
inline int read_ranges(NodeScratch& node, int n, const int* list) {
  getminmaxmspace(&n, list, node.minm, node.maxm);
  return candidate_total(node.minm, node.maxm, npred);
}

// The node stays a leaf: nothing to split, deepest level, too few objects,
// or homogeneous enough. The homogeneity test runs only when the cheap
// tests fail.
inline bool stays_leaf(int total, int level, int n, double risk) {
  if (total == 0 || level == maxlevel || n <= minnodesize) return true;
  return veryhomogeneous(&risk, &n) != 0;
}

// A leaf records the levels reached; one with fewer than minnodesize
// objects costs the penalty risk instead of its own.
inline double leaf_risk(int level, int n, double risk) {
  note_leaf_depth(level);
  return n < minnodesize ? kPenaltyRisk : risk;
}

// The hooks of one split index, rejected indices included: progress at the
// root, the interruption poll at shallow levels. True: stop at once.
inline bool interrupted_at(int level, int i, int j) {
  if (level == 0) outputprogress(&i, &j);
  return level <= maxilevel && isinterrupted() != 0;
}

// The child with fewer objects goes first; on equal counts the right one.
inline bool right_child_first(int nl, int nr) { return nr <= nl; }

}  // namespace dulmet
