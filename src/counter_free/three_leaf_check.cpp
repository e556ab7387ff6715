#include "counter_free/three_leaf_check.h"

#include <map>

namespace dulmet {
namespace counter_free {

ThreeLeafCheck::ThreeLeafCheck(const Context& c) : c_(c), key_(c.n, 0), in_rest_(c.n, 0) {
  peeled_.reserve(c.n);
  cuts_.reserve(c.n);
  if (c.ndep == 1) {  // the label is the number
    for (int o = 0; o < c.n; ++o) key_[o] = c.row(o)[0];
    key_count_.assign(c.width, 0);
    return;
  }
  // Objects of equal labels in every column share a number.
  std::map<std::vector<int>, int> numbers;
  for (int o = 0; o < c.n; ++o) {
    const int* row = c.row(o);
    const auto at = numbers.emplace(std::vector<int>(row, row + c.ndep), static_cast<int>(numbers.size()));
    key_[o] = at.first->second;
  }
  key_count_.assign(numbers.size(), 0);
}

int ThreeLeafCheck::pure_run(const NodeFrame& node, int q, bool from_low) const {
  const int* s = node.sorted(q);
  const int* col = c_.column(q);
  const int n = node.n;
  auto at = [&](int t) { return from_low ? s[t] : s[n - 1 - t]; };
  int t = 1;
  while (t < n && same_class(at(t), at(0))) ++t;
  if (t == n) return n;
  // Back to a place where the value changes: a threshold can cut there.
  while (t > 0 && col[at(t - 1)] == col[at(t)]) --t;
  return t;
}

bool ThreeLeafCheck::rest_splits_clean(const NodeFrame& node) const {
  for (int q = 0; q < c_.p; ++q) {
    const int* s = node.sorted(q);
    const int* col = c_.column(q);
    int previous = -1, changes = 0;
    bool clean = true;
    for (int t = 0; t < node.n && clean; ++t) {
      const int o = s[t];
      if (!in_rest_[o]) continue;
      if (previous >= 0 && !same_class(previous, o)) {
        // A second class change, or one between equal values, needs more.
        clean = ++changes == 1 && col[previous] != col[o];
      }
      previous = o;
    }
    if (clean) return true;
  }
  return false;
}

bool ThreeLeafCheck::may_reach_zero(const NodeFrame& node) {
  const int n = node.n;
  int classes = 0;
  for (int t = 0; t < n; ++t) classes += key_count_[key_[node.list[t]]]++ == 0;
  const bool may = classes <= 3 && some_tree_pure(node, classes);
  for (int t = 0; t < n; ++t) key_count_[key_[node.list[t]]] = 0;
  return may;
}

bool ThreeLeafCheck::some_tree_pure(const NodeFrame& node, int classes) {
  const int n = node.n;
  for (int q = 0; q < c_.p; ++q) {
    const int* s = node.sorted(q);
    for (int end = 0; end < 2; ++end) {
      const bool from_low = end == 0;
      const int run = pure_run(node, q, from_low);
      if (run == n) return true;
      if (run == 0) continue;
      // The two leaves under the rest hold two classes at most: with three
      // in the node, the pure side must hold every object of its class.
      const int first = from_low ? s[0] : s[n - 1];
      if (classes == 3 && key_count_[key_[first]] != run) continue;
      for (int t = 0; t < n; ++t) in_rest_[s[t]] = 1;
      for (int t = 0; t < run; ++t) in_rest_[from_low ? s[t] : s[n - 1 - t]] = 0;
      const bool clean = rest_splits_clean(node);
      for (int t = 0; t < n; ++t) in_rest_[s[t]] = 0;
      if (clean) return true;
    }
  }
  return false;
}

bool ThreeLeafCheck::caterpillar_may_reach_zero(const NodeFrame& node, int leaves) {
  int classes = 0;
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    in_rest_[o] = 1;
    classes += key_count_[key_[o]]++ == 0;
  }
  const bool may = peel(node, leaves, classes);
  for (int t = 0; t < node.n; ++t) {
    in_rest_[node.list[t]] = 0;
    key_count_[key_[node.list[t]]] = 0;
  }
  return may;
}

bool ThreeLeafCheck::peel(const NodeFrame& node, int leaves, int classes) {
  // A pure tree holds each class in a leaf of its own.
  if (classes > leaves) return false;
  if (classes <= 1) return true;
  if (classes == 2 && rest_splits_clean(node)) return true;
  if (leaves == 2) return false;
  for (int q = 0; q < c_.p; ++q) {
    for (int end = 0; end < 2; ++end) {
      const bool from_low = end == 0;
      const int run = rest_run(node, q, from_low);
      if (run == 0) continue;
      // The largest pure side: any smaller one leaves a larger rest, which
      // splits no cleaner. With a leaf per class, it holds its whole class.
      const int k = key_[first_marked(node, q, from_low)];
      if (classes == leaves && key_count_[k] != run) continue;
      cut_run(node, q, from_low, run);
      const bool may = peel(node, leaves - 1, classes - (key_count_[k] == 0));
      restore_run(run);
      if (may) return true;
    }
  }
  return false;
}

bool ThreeLeafCheck::two_levels_may_reach_zero(const NodeFrame& node) {
  const int n = node.n;
  for (int q = 0; q < c_.p; ++q) {
    const int* s = node.sorted(q);
    const int* col = c_.column(q);
    std::vector<int>& cuts = cuts_;
    cuts.clear();
    for (int t = 1; t < n; ++t)
      if (col[s[t]] != col[s[t - 1]]) cuts.push_back(t);
    if (cuts.empty()) continue;
    // A side that splits clean still does with fewer objects: the left
    // side is clean up to some cut, the right one from some cut on.
    int lo = 0, hi = static_cast<int>(cuts.size());  // cuts[0..lo) known clean on the left
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (prefix_clean(node, q, cuts[mid], true)) lo = mid + 1;
      else hi = mid;
    }
    const int last_left = lo - 1;
    if (last_left < 0) continue;
    lo = 0, hi = static_cast<int>(cuts.size());  // cuts[hi..] known clean on the right
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (prefix_clean(node, q, cuts[mid], false)) hi = mid;
      else lo = mid + 1;
    }
    if (hi <= last_left) return true;
  }
  return false;
}

bool ThreeLeafCheck::prefix_clean(const NodeFrame& node, int q, int count, bool prefix) {
  const int* s = node.sorted(q);
  for (int t = 0; t < node.n; ++t) in_rest_[s[t]] = (t < count) == prefix;
  const bool clean = rest_splits_clean(node);
  for (int t = 0; t < node.n; ++t) in_rest_[s[t]] = 0;
  return clean;
}

int ThreeLeafCheck::first_marked(const NodeFrame& node, int q, bool from_low) const {
  const int* s = node.sorted(q);
  const int n = node.n;
  for (int t = 0; t < n; ++t) {
    const int o = from_low ? s[t] : s[n - 1 - t];
    if (in_rest_[o]) return o;
  }
  return -1;
}

int ThreeLeafCheck::rest_run(const NodeFrame& node, int q, bool from_low) const {
  const int* s = node.sorted(q);
  const int* col = c_.column(q);
  const int n = node.n;
  int first = -1, previous = -1, run = 0, cut = 0;
  for (int t = 0; t < n; ++t) {
    const int o = from_low ? s[t] : s[n - 1 - t];
    if (!in_rest_[o]) continue;
    if (first < 0) first = o;
    // A threshold can cut between the previous marked object and this one.
    if (previous >= 0 && col[previous] != col[o]) cut = run;
    if (!same_class(o, first)) return cut;
    previous = o;
    ++run;
  }
  return run;
}

void ThreeLeafCheck::cut_run(const NodeFrame& node, int q, bool from_low, int run) {
  const int* s = node.sorted(q);
  const int n = node.n;
  for (int t = 0, cut = 0; t < n && cut < run; ++t) {
    const int o = from_low ? s[t] : s[n - 1 - t];
    if (!in_rest_[o]) continue;
    in_rest_[o] = 0;
    --key_count_[key_[o]];
    peeled_.push_back(o);
    ++cut;
  }
}

void ThreeLeafCheck::restore_run(int run) {
  for (; run > 0; --run) {
    const int o = peeled_.back();
    in_rest_[o] = 1;
    ++key_count_[key_[o]];
    peeled_.pop_back();
  }
}

}  // namespace counter_free
}  // namespace dulmet
