/*
 * Keeps one record per hash, holding the packed object set and a list of results told apart by
 * levels and budget. Lookups go through record_of, which compares the set itself as well as its
 * hash. The keep methods go through result_of, which creates the record and the entry while used_
 * is below budget_.
 */
#include "counter_free/size_cache.h"

#include <cstring>
#include <new>

namespace dulmet {
namespace counter_free {

namespace {
// Bookkeeping of one record besides its list: map node, record, results.
constexpr std::size_t kRecordOverhead = 128;
}  // namespace

// Out of memory throws here, as any allocation of the search does.
void* SizeCache::take(std::size_t bytes) {
  const std::size_t held = arena_.bytes();
  void* p = arena_.take(bytes);
  if (!p) throw std::bad_alloc();
  used_ += arena_.bytes() - held;
  return p;
}

SizeCache::Record* SizeCache::record_of(const ObjectSet& set) const {
  const auto it = records_.find(set.hash);
  if (it == records_.end()) return nullptr;
  Record* r = it->second.get();
  // A different set with the same hash is simply not cached.
  if (r->n != set.n || !sets_.equals(r->set, set.n, set.list)) return nullptr;
  return r;
}

SizeCache::Record* SizeCache::add_record(const ObjectSet& set) {
  // Coming from result_of, a hash already present belongs to another set, and that earlier set
  // keeps its place. The budget is compared before the charge, so used_ can end above budget_.
  if (used_ >= budget_ || records_.count(set.hash)) return nullptr;
  std::size_t units = 0;
  const PackedSet packed = sets_.put(set.list, set.n, &units);
  used_ += kRecordOverhead + 8 * units;
  auto& slot = records_[set.hash];
  slot.reset(new Record{set.n, packed, {}});
  return slot.get();
}

const SizeResult* SizeCache::find(const ObjectSet& set, int levels, int budget) const {
  const Record* r = record_of(set);
  if (!r) return nullptr;
  for (const SizeResult& s : r->results)
    if (s.levels == levels && s.budget == budget) return &s;
  return nullptr;
}

double SizeCache::bound_from_larger(const ObjectSet& set, int levels, int budget) const {
  const Record* r = record_of(set);
  if (!r) return 0.0;
  // With (levels, budget) entries (2, 4) at 4, (3, 3) at 6 and (1, 5) at 9, asking for (2, 3)
  // gives 6, as the last has too few levels.
  double best = 0.0;
  for (const SizeResult& s : r->results)
    if (s.levels >= levels && s.budget >= budget && s.value > best) best = s.value;
  return best;
}

SizeResult* SizeCache::result_of(const ObjectSet& set, int levels, int budget) {
  Record* r = record_of(set);
  if (!r) r = add_record(set);
  if (!r) return nullptr;
  for (SizeResult& s : r->results)
    if (s.levels == levels && s.budget == budget) return &s;
  // Entries matched above can still be updated once the budget is spent; only new ones are
  // refused.
  if (used_ >= budget_) return nullptr;
  SizeResult s;
  s.levels = static_cast<std::int32_t>(levels);
  s.budget = static_cast<std::int32_t>(budget);
  s.value = 0.0;
  used_ += sizeof(SizeResult);
  r->results.push_back(s);
  // Points into the vector, so it is valid only until the next push_back on this record.
  return &r->results.back();
}

void SizeCache::keep_exact(const ObjectSet& set, int levels, int budget, double risk,
                           const double* slots, int nodecount) {
  SizeResult* s = result_of(set, levels, budget);
  if (!s || s->exact) return;
  // Copied before exact is set, so if take throws the entry remains a plain bound.
  double* kept = static_cast<double*>(take(sizeof(double) * 5 * static_cast<std::size_t>(nodecount)));
  std::memcpy(kept, slots, sizeof(double) * 5 * static_cast<std::size_t>(nodecount));
  s->exact = true;
  s->value = risk;
  s->slots = kept;
  s->nodecount = nodecount;
}

void SizeCache::keep_bound(const ObjectSet& set, int levels, int budget, double bound) {
  SizeResult* s = result_of(set, levels, budget);
  if (!s || s->exact) return;
  if (bound > s->value) s->value = bound;
}

}  // namespace counter_free
}  // namespace dulmet
