// The object-set cache of the counter-free engines: sets packed as gaps or
// as bits must be told apart member by member, whatever their hashes, and a
// cache that runs out of budget must drop entries, never answer wrongly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "counter_free/layered_cache.h"
#include "counter_free/packed_sets.h"
#include "counter_free/set_cache.h"

using dulmet::counter_free::hash_objects;
using dulmet::counter_free::LayeredCache;
using dulmet::counter_free::Outcome;
using dulmet::counter_free::PackedSet;
using dulmet::counter_free::PackedSets;
using dulmet::counter_free::SetCache;

namespace {

std::vector<std::uint64_t> bits_of(const std::vector<int>& list, int universe) {
  std::vector<std::uint64_t> bits((static_cast<std::size_t>(universe) + 63) / 64, 0);
  for (int o : list) bits[o >> 6] |= std::uint64_t{1} << (o & 63);
  return bits;
}

// The words that hold members, as the engines pass them.
std::size_t first_word(const std::vector<int>& list) { return list.empty() ? 0 : list.front() >> 6; }
std::size_t last_word(const std::vector<int>& list) { return list.empty() ? 0 : (list.back() >> 6) + 1; }

// Members at about 16 places (the first and last among them) each replaced
// by the nearest object outside the set, so the size stays; and the set
// without its last member.
std::vector<std::vector<int>> neighbours(const std::vector<int>& list, int universe) {
  std::vector<std::vector<int>> near;
  std::size_t done = list.size();  // the place replaced last
  for (std::size_t k = 0; k <= 16 && !list.empty(); ++k) {
    const std::size_t t = k * (list.size() - 1) / 16;
    if (t == done) continue;
    done = t;
    for (int o : {list[t] + 1, list[t] - 1}) {
      if (o < 0 || o >= universe || std::binary_search(list.begin(), list.end(), o)) continue;
      std::vector<int> other = list;
      other[t] = o;
      std::sort(other.begin(), other.end());
      near.push_back(other);
      break;
    }
  }
  if (!list.empty()) near.emplace_back(list.begin(), list.end() - 1);
  return near;
}

Outcome exact(double value, int predictor) {
  Outcome o;
  o.kind = Outcome::exact;
  o.value = value;
  o.predictor = predictor;
  o.split = 3;
  o.levels = 2;
  return o;
}

Outcome lower(double value) {
  Outcome o;
  o.value = value;
  return o;
}

struct SetCase {
  const char* name;
  int universe;
  std::vector<int> list;
  bool as_bits;  // the smaller form
};

std::vector<SetCase> set_cases() {
  std::vector<int> every_other, dense, wide_gaps{0, 127, 128, 16511, 16512, 2113663, (1 << 23) - 1};
  for (int o = 0; o < 1000; o += 2) every_other.push_back(o);
  for (int o = 0; o < 5000; ++o)
    if (o % 7 != 3) dense.push_back(o);
  return {
      {"one object", 1, {0}, false},
      {"a word's edges", 130, {0, 63, 64, 127, 128, 129}, false},
      {"every other object", 1000, every_other, true},
      {"six of seven objects", 5000, dense, true},
      {"sparse, gaps of one to four bytes", 1 << 23, wide_gaps, false},
  };
}

TEST(PackedSets, EachFormHoldsItsSetAndNoNeighbour) {
  for (const SetCase& c : set_cases()) {
    PackedSets sets(c.universe);
    const int n = static_cast<int>(c.list.size());
    // Another set stored first, so that this one does not start a block.
    const std::vector<int> before{0};
    std::size_t units = 0;
    sets.put(before.data(), 1, &units);
    const PackedSet s = sets.put(c.list.data(), n, &units);
    EXPECT_EQ(s.as_bits, c.as_bits) << c.name;
    EXPECT_LE(units, (static_cast<std::size_t>(c.universe) + 63) / 64) << c.name;
    const std::vector<std::uint64_t> bits = bits_of(c.list, c.universe);
    EXPECT_TRUE(sets.equals(s, n, c.list.data())) << c.name;
    EXPECT_TRUE(sets.equals_bits(s, n, bits.data(), first_word(c.list), last_word(c.list))) << c.name;
    for (const std::vector<int>& other : neighbours(c.list, c.universe)) {
      if (other.size() != c.list.size()) continue;  // the cache compares sizes first
      const std::vector<std::uint64_t> other_bits = bits_of(other, c.universe);
      EXPECT_FALSE(sets.equals(s, n, other.data())) << c.name;
      EXPECT_FALSE(sets.equals_bits(s, n, other_bits.data(), first_word(other), last_word(other)))
          << c.name;
    }
  }
}

// Every key hashes alike here: the members alone must tell the sets apart.
TEST(SetCache, CollidingHashesFindOnlyTheirOwnSet) {
  for (const SetCase& c : set_cases()) {
    SetCache cache(std::size_t{1} << 24, c.universe);
    const std::uint64_t same_hash = 42;
    std::vector<std::vector<int>> sets = neighbours(c.list, c.universe);
    sets.insert(sets.begin(), c.list);
    for (std::size_t k = 0; k < sets.size(); ++k)
      for (int levels : {2, 3})
        cache.store(levels, sets[k].data(), static_cast<int>(sets[k].size()), same_hash,
                    exact(static_cast<double>(k), levels));
    for (std::size_t k = 0; k < sets.size(); ++k) {
      const std::vector<int>& s = sets[k];
      const int n = static_cast<int>(s.size());
      const std::vector<std::uint64_t> bits = bits_of(s, c.universe);
      for (int levels : {2, 3}) {
        const Outcome* by_list = cache.find(levels, s.data(), n, same_hash);
        const Outcome* by_bits =
            cache.find_bits(levels, bits.data(), first_word(s), last_word(s), n, same_hash);
        ASSERT_TRUE(by_list && by_bits) << c.name << " set " << k;
        EXPECT_EQ(by_list, by_bits) << c.name << " set " << k;
        EXPECT_EQ(by_list->value, static_cast<double>(k)) << c.name << " set " << k;
        EXPECT_EQ(by_list->predictor, levels) << c.name << " set " << k;
      }
      EXPECT_EQ(cache.find(4, s.data(), n, same_hash), nullptr) << c.name;
    }
  }
}

// An exact outcome replaces a bound and stays; a bound only rises.
TEST(SetCache, ExactOutcomesWinAndBoundsOnlyRise) {
  const std::vector<int> set{1, 5, 9};
  const std::uint64_t h = hash_objects(set.data(), 3);
  const struct {
    const char* name;
    std::vector<Outcome> stored;
    Outcome::Kind kind;
    double value;
  } cases[] = {
      {"a higher bound", {lower(2.0), lower(3.0)}, Outcome::lower, 3.0},
      {"a lower bound", {lower(3.0), lower(2.0)}, Outcome::lower, 3.0},
      {"exact after a bound", {lower(3.0), exact(4.0, 1)}, Outcome::exact, 4.0},
      {"a bound after exact", {exact(4.0, 1), lower(5.0)}, Outcome::exact, 4.0},
  };
  for (const auto& c : cases) {
    SetCache cache(1 << 20, 10);
    for (const Outcome& o : c.stored) cache.store(2, set.data(), 3, h, o);
    const Outcome* found = cache.find(2, set.data(), 3, h);
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->kind, c.kind) << c.name;
    EXPECT_EQ(found->value, c.value) << c.name;
  }
}

// A cache far smaller than what is stored: each lookup finds what was
// stored for its set or nothing, the budget holds, and once it is spent
// the entries kept stay.
TEST(SetCache, ABudgetDropsEntriesButNeverAnswersWrongly) {
  const int universe = 3000;
  std::mt19937 rng(7);
  std::vector<std::vector<int>> sets(400);
  for (std::vector<int>& s : sets) {
    const int density = 1 + static_cast<int>(rng() % 60);  // sparse to dense
    for (int o = 0; o < universe; ++o)
      if (static_cast<int>(rng() % 64) < density) s.push_back(o);
  }
  auto find = [](const SetCache& cache, const std::vector<int>& s) {
    const int n = static_cast<int>(s.size());
    return cache.find(3, s.data(), n, hash_objects(s.data(), n));
  };
  const struct {
    std::size_t budget;
    int least, most;  // sets found at the end
  } cases[] = {{0, 0, 0}, {600, 1, 5}, {8000, 10, 100}, {std::size_t{1} << 24, 400, 400}};
  for (const auto& c : cases) {
    SetCache cache(c.budget, universe);
    std::vector<char> kept(sets.size(), 0);
    for (std::size_t k = 0; k < sets.size(); ++k) {
      const std::vector<int>& s = sets[k];
      cache.store(3, s.data(), static_cast<int>(s.size()), hash_objects(s.data(), static_cast<int>(s.size())),
                  exact(static_cast<double>(k), 0));
      ASSERT_LE(cache.bytes(), c.budget);
      kept[k] = find(cache, s) != nullptr;
      for (std::size_t j = 0; j <= k; ++j) {
        const Outcome* o = find(cache, sets[j]);
        ASSERT_EQ(o != nullptr, kept[j] != 0) << "budget " << c.budget << " set " << j;
        if (o) {
          ASSERT_EQ(o->value, static_cast<double>(j)) << "budget " << c.budget;
        }
      }
    }
    int found = 0;
    for (char k : kept) found += k;
    EXPECT_GE(found, c.least) << "budget " << c.budget;
    EXPECT_LE(found, c.most) << "budget " << c.budget;
  }
}

// The depth engine's cache: results of few levels in two generations under
// a budget of their own, the deeper ones kept up to the whole budget.
std::vector<std::vector<int>> random_sets(int count, int universe, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<int>> sets(count);
  for (std::vector<int>& s : sets) {
    const int density = 1 + static_cast<int>(rng() % 40);  // sparse to dense
    for (int o = 0; o < universe; ++o)
      if (static_cast<int>(rng() % 64) < density) s.push_back(o);
  }
  return sets;
}

const Outcome* find_in(LayeredCache& cache, int levels, const std::vector<int>& s) {
  const int n = static_cast<int>(s.size());
  return cache.find(levels, s.data(), n, hash_objects(s.data(), n));
}

void store_in(LayeredCache& cache, int levels, const std::vector<int>& s, double value) {
  const int n = static_cast<int>(s.size());
  cache.store(levels, s.data(), n, hash_objects(s.data(), n), exact(value, 0));
}

// Whatever the budgets, a lookup finds what was stored for its set and
// level count or nothing; the cheap results stay within their budget, the
// newest of them are found, and the deeper ones are all kept.
TEST(LayeredCache, CheapResultsGoOldestFirstDeeperOnesStay) {
  const int universe = 2000;
  const std::vector<std::vector<int>> sets = random_sets(300, universe, 11);
  const int cheap = LayeredCache::kCheapLevels, deep = cheap + 1;
  const std::size_t ample = std::size_t{1} << 24;
  const struct {
    const char* name;
    std::size_t cheap_budget;
    bool all_cheap_kept;
  } cases[] = {{"generations of a few sets", 6000, false},
               {"generations of a few dozen", 40000, false},
               {"cheap budget the whole", ample, true}};
  for (const auto& c : cases) {
    LayeredCache cache(ample, universe, c.cheap_budget);
    for (std::size_t k = 0; k < sets.size(); ++k) {
      store_in(cache, k % 2 ? deep : cheap, sets[k], static_cast<double>(k));
      ASSERT_LE(cache.cheap_bytes(), c.cheap_budget) << c.name;
      ASSERT_LE(cache.cheap_bytes(), cache.bytes()) << c.name;
      // The set just stored is found at its level count and no other.
      const Outcome* o = find_in(cache, k % 2 ? deep : cheap, sets[k]);
      ASSERT_NE(o, nullptr) << c.name << " set " << k;
      EXPECT_EQ(o->value, static_cast<double>(k)) << c.name;
      EXPECT_EQ(find_in(cache, k % 2 ? cheap : deep, sets[k]), nullptr) << c.name;
    }
    int cheap_found = 0;
    for (std::size_t k = 0; k < sets.size(); ++k) {
      const Outcome* o = find_in(cache, k % 2 ? deep : cheap, sets[k]);
      if (k % 2) {
        ASSERT_NE(o, nullptr) << c.name << " deep set " << k;
      } else {
        cheap_found += o != nullptr;
      }
      if (o) {
        EXPECT_EQ(o->value, static_cast<double>(k)) << c.name;
      }
    }
    if (c.all_cheap_kept) {
      EXPECT_EQ(cheap_found, 150) << c.name;
    } else {
      EXPECT_GT(cheap_found, 0) << c.name;
      EXPECT_LT(cheap_found, 150) << c.name;
      EXPECT_EQ(find_in(cache, cheap, sets[0]), nullptr) << c.name;
    }
  }
}

// A cheap result met again while in the older generation moves to the
// younger one and outlives the drop of the generation it was in.
TEST(LayeredCache, AResultMetAgainOutlivesItsGeneration) {
  const int universe = 2000;
  const std::vector<std::vector<int>> sets = random_sets(400, universe, 12);
  const int cheap = LayeredCache::kCheapLevels;
  for (bool met_again : {false, true}) {
    LayeredCache cache(std::size_t{1} << 24, universe, 40000);
    store_in(cache, cheap, sets[0], 0.0);
    // Enough stores to drop every generation a few times over; the first
    // set is looked up each time it would otherwise fall out.
    for (std::size_t k = 1; k < sets.size(); ++k) {
      store_in(cache, cheap, sets[k], static_cast<double>(k));
      if (met_again) {
        ASSERT_NE(find_in(cache, cheap, sets[0]), nullptr) << "after set " << k;
      }
    }
    const Outcome* o = find_in(cache, cheap, sets[0]);
    EXPECT_EQ(o != nullptr, met_again);
    if (o) {
      EXPECT_EQ(o->value, 0.0);
    }
  }
}

}  // namespace
