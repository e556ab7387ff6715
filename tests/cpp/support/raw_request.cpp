/*
 * Calls the library's entry routine on raw arrays and checks afterwards which output cells
 * changed. The constructor copies the request and sizes the outputs, call() passes pointers to
 * them, and the two checks compare cells with the sentinel. Changing a declared size does not
 * resize the arrays until size_outputs() runs again.
 */
#include "support/raw_request.h"

#include <algorithm>
#include <cstddef>

#include "host/entry.h"

namespace dulmet_test {
namespace {
// A negative count gives guard cells only, so tail_intact can step back kGuard cells from the end.
void fill_with_guard(std::vector<double>& v, long cells) {
  v.assign(static_cast<std::size_t>(std::max(cells, 0L)) + RawRequest::kGuard, RawRequest::kSentinel);
}
bool tail_intact(const std::vector<double>& v) {
  return std::all_of(v.end() - RawRequest::kGuard, v.end(),
                     [](double x) { return x == RawRequest::kSentinel; });
}
bool all_sentinel(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return x == RawRequest::kSentinel; });
}
}  // namespace

RawRequest::RawRequest(const Data& d, const Options& o) : data(d), options(o) {
  ntrees = o.ntrees >= 0 ? o.ntrees : 1;
  ntreevalues = o.ntreevalues >= 0 ? o.ntreevalues : 5;
  nnodes = ntreevalues / 5;
  // An empty vector's data() may be null, so one cell is added to give the entry a real address;
  // the counts passed along are unaffected.
  if (data.prior.empty()) data.prior.push_back(0.0);
  if (data.lossm.empty()) data.lossm.push_back(0.0);
  if (data.x.empty()) data.x.push_back(0.0);
  if (data.predtype.empty()) data.predtype.push_back(0);
  size_outputs();
}

void RawRequest::size_outputs() {
  fill_with_guard(trees, static_cast<long>(nnodes) * 5 * ntrees);
  fill_with_guard(risks, ntrees);
  fill_with_guard(tree, static_cast<long>(nnodes) * 5);
}

void RawRequest::call(MainFunction entry) {
  // Options and counts go in as local copies, so writes to them are dropped. The tree sizes,
  // status and risk are passed as members, so changes to them stay visible.
  Options o = options;
  int nobs = data.nobs, ndep = data.ndep, npred = data.npred, spare = 0;
  entry(data.y.data(), data.x.data(), &o.measurecode, &o.maxsize, &o.maxdepth, &o.minnodesize,
        &o.minh, &o.algotype, &o.boundh, &o.lookaheaddepth, data.prior.data(), data.lossm.data(),
        &nobs, &ndep, &spare, &npred, trees.data(), risks.data(), &risk, tree.data(),
        &ntreevalues, &ntrees, &status, &nnodes, data.predtype.data());
}

void RawRequest::call() { call(&mainfunction); }

bool RawRequest::guards_intact() const {
  return tail_intact(trees) && tail_intact(risks) && tail_intact(tree);
}

bool RawRequest::outputs_untouched() const {
  return all_sentinel(trees) && all_sentinel(risks) && all_sentinel(tree) && risk == kSentinel;
}

}  // namespace dulmet_test
