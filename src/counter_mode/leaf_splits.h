// The splits of a node whose children are leaves, from two-valued rows
// where the data allow it and from the general scan otherwise.
#pragma once
#include "counter_mode/binary_rows.h"
#include "counter_mode/leaf_parent_scan.h"
#include "counter_mode/search_context.h"
#include "search/scratch.h"
#include "search/seams.h"
#include "splits/splits.h"

namespace dulmet {

class LeafSplits {
 public:
  // Fills minm and maxm as getminmaxmspace would.
  LeafSplits(const SearchContext& context, const Accelerations& a, const BinaryRows* rows,
             Frame& frame, int n, const int* list, int* minm, int* maxm)
      : ctx_(context), switches_(a), rows_(rows), frame_(frame), n_(n), list_(list),
        minm_(minm), maxm_(maxm) {
    if (!rows_) {
      getminmaxmspace(&n, list, minm, maxm);
      return;
    }
    ones_ = frame.take<int>(static_cast<std::size_t>(rows->classes()) * rows->stride());
    classcount_ = frame.take<int>(rows->classes());
    rows->count(n, list, ones_, classcount_);
    binary_ranges(*rows, context.npred, n, ones_, minm, maxm);
  }

  template <class Visit>
  void for_each(Visit&& visit) {
    if (rows_) return for_each_binary_split(ctx_, *rows_, frame_, n_, ones_, classcount_, visit);
    LeafParentScan scan(ctx_, switches_, frame_, n_, list_, minm_, maxm_);
    scan.for_each(visit);
  }

 private:
  const SearchContext& ctx_;
  const Accelerations& switches_;
  const BinaryRows* rows_;
  Frame& frame_;
  int n_;
  const int* list_;
  const int* minm_;
  const int* maxm_;
  int* ones_ = nullptr;
  int* classcount_ = nullptr;
};

}  // namespace dulmet
