// The subsets of one unordered predictor's categories at a node, walked in
// enumeration order (split index ascending), with a lower bound of the
// split's risk that passes over every subset of a branch that cannot be
// strictly better than the best so far.
//
// A subset's index has bit c - 1 set when category c goes left. Deciding
// the highest present category first, right before left, visits the
// indices in ascending order. A category absent from the node changes no
// partition: its bit stays clear, since the index with it set comes later
// and splits the node alike, so it can never be strictly better.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "counter_free/bound_math.h"
#include "counter_free/context.h"
#include "search/state.h"

namespace dulmet {
namespace counter_free {

// Slots of one unordered predictor's values: a code 1..top - 1 is its own
// slot; any other code goes right under every subset and shares slot 0.
constexpr int kCategorySlots = kMostCategories;

inline int category_slot(int value, int top) { return value >= 1 && value < top ? value : 0; }

// Class counts of a node's objects by category slot.
class CategoryCounts {
 public:
  void reset(int width) {
    width_ = width;
    cells_.assign(static_cast<std::size_t>(kCategorySlots) * width, 0);
    sizes_.assign(kCategorySlots, 0);
  }
  void add(int slot, const int* row, int ndep) {
    int* cell = cells_.data() + static_cast<std::ptrdiff_t>(slot) * width_;
    for (int k = 0; k < ndep; ++k) ++cell[row[k]];
    ++sizes_[slot];
  }
  // The categories of `whole` that `index` sends to one side (left when
  // `left`), as their own counts.
  void split_of(const CategoryCounts& whole, std::uint32_t index, bool left) {
    reset(whole.width());
    for (int slot = 0; slot < kCategorySlots; ++slot) {
      const bool goes_left = slot > 0 && ((index >> (slot - 1)) & 1u);
      if (goes_left != left || whole.size(slot) == 0) continue;
      std::copy(whole.of(slot), whole.of(slot) + width_, cells_.data() + static_cast<std::ptrdiff_t>(slot) * width_);
      sizes_[slot] = whole.size(slot);
    }
  }
  const int* of(int slot) const { return cells_.data() + static_cast<std::ptrdiff_t>(slot) * width_; }
  int size(int slot) const { return sizes_[slot]; }
  int width() const { return width_; }

 private:
  int width_ = 0;
  std::vector<int> cells_, sizes_;
};

// What the objects of one category cost at least in a child whose leaves
// carry only the classes of a set, known from outside the walk.
class LabelCosts {
 public:
  virtual ~LabelCosts() = default;
  virtual double least(std::uint64_t labels, int slot) const = 0;
};

// Misclassification with each child a leaf: the least errors of a subset
// split of the categories of `counts` (one response of `classes` classes,
// `n` objects), when below `bar`, and the first index reaching them. Each
// pair of classes (a left, b right) sends a category to the side whose class
// it holds more of, either way on a tie; false when no subset is below `bar`.
bool least_leaf_subset(const CategoryCounts& counts, int n, int classes, int bar, int* errors,
                       std::uint32_t* index);

class SubsetWalk {
 public:
  explicit SubsetWalk(const Context& c);
  ~SubsetWalk();
  SubsetWalk(const SubsetWalk&) = delete;
  SubsetWalk& operator=(const SubsetWalk&) = delete;

  // Readies a walk over the categories of `counts`. Each child of a split
  // can use `labels` classes per response column (1 for a leaf, 2 for a
  // leaf parent, ...); `whole_categories`: a child's tree never splits a
  // category, so the bound may charge each category as a whole; `known`,
  // for one response column, charges each category by every tree a child
  // can have.
  void prepare(const CategoryCounts& counts, int labels, bool whole_categories,
               const LabelCosts* known = nullptr);

  // visit(index, nl, left_counts) for each subset that splits the node and
  // that the bound cannot rule out, in ascending index order; a false
  // return ends the walk. bar(): a subset must cost strictly less.
  template <class Visit, class Bar>
  void run(Visit&& visit, Bar&& bar) {
    left_.assign(width_, 0);
    nl_ = 0;
    walk(0, 0, visit, bar);
  }

  // A lower bound of every split whose first `decided` categories (highest
  // first) are as decided so far; -infinity without one.
  double bound(int decided);

 private:
  template <class Visit, class Bar>
  bool walk(int decided, std::uint32_t index, Visit& visit, Bar& bar) {
    // A side sure to stay below the node size costs the penalty.
    if (!no_leaf_penalised(c_.minnodesize) &&
        (penalised(c_.minnodesize, nl_ + free_[decided]) || penalised(c_.minnodesize, n_ - nl_)) &&
        !(kPenaltyRisk < bar()))
      return true;
    if (bounded_) {
      const double b = bound(decided);
      if (!(b - skip_margin(c_.measure, b) < bar())) return true;
    }
    if (decided == static_cast<int>(slots_.size()))
      return nl_ == 0 || nl_ == n_ || visit(index, nl_, left_.data());
    const int slot = slots_[decided];
    decide(decided, false);
    if (!walk(decided + 1, index, visit, bar)) return false;
    decide(decided, true);
    for (int t = 0; t < width_; ++t) left_[t] += counts_->of(slot)[t];
    nl_ += counts_->size(slot);
    const bool going = walk(decided + 1, index | (std::uint32_t{1} << (slot - 1)), visit, bar);
    for (int t = 0; t < width_; ++t) left_[t] -= counts_->of(slot)[t];
    nl_ -= counts_->size(slot);
    return going;
  }

  // The charges of level `decided + 1`: those of `decided` with the
  // category decided there on the side given.
  void decide(int decided, bool left);
  double charge(int k, int option, int slot) const;
  void list_options(int labels);

  const Context& c_;
  const CategoryCounts* counts_ = nullptr;
  int width_ = 0, n_ = 0, nl_ = 0;
  std::vector<int> slots_;   // present categories that can go left, highest first
  std::vector<int> free_;    // by position: objects of the categories from there on
  std::vector<int> left_;    // class counts of the left side so far
  std::vector<double> weight_;  // by column, label, class: what one object costs
  std::vector<std::uint64_t> options_;  // label sets a child may use
  bool whole_ = false, bounded_ = false;
  const LabelCosts* known_ = nullptr;
  int combos_ = 0;  // options squared: (left option, right option)
  // By column and combination: the least charge of each undecided
  // category (from position i on), and per level the decided charges.
  std::vector<double> rest_, left_charge_, right_charge_;
  std::vector<double> charges_;  // by column, option and position: a category's least cost
  double excess_ = 0.0;  // a planted fault: added to every bound
  long applied_ = 0;
};

}  // namespace counter_free
}  // namespace dulmet
