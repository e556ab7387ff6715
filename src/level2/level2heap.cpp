// Set-up and release of the level-2 subtree heap: one cell per pair of
// predictors, each a 3-d array of risks by (code, code, layer). Cells
// (p, q) and (q, p) share one array. Running out of memory here only
// leaves the heap off; it never ends the call.
#include "level2/level2heap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "hooks/callbacks.h"
#include "search/algotype.h"
#include "search/failure.h"
#include "search/search_calls.h"
#include "search/state.h"

namespace dulmet {
namespace {

// Owners of what `pp` and `maxs` point at while the heap exists.
struct HeapStorage {
  int predictors = 0;                              // npred at set-up
  std::vector<Tppheap> cells;                      // npred x npred, column-major
  std::vector<std::unique_ptr<double[]>> arrays;   // owner of cell (p, q), p <= q
  std::vector<int> maxs;
  std::vector<char> at_least_one;                  // per predictor
};
HeapStorage storage;

std::size_t cell_index(int p, int q) {
  return static_cast<std::size_t>(p - 1) + static_cast<std::size_t>(storage.predictors) * (q - 1);
}

bool heap_wanted(int maxsize, int algotype) {
  return maxsize != 0 && maxlevel > 1 && (algotype & kEveryLimitBit) && search_type(algotype) == kTypeRisk;
}

// Largest value of column i, truncated toward zero, minus 1. Values beyond
// 32 bits are taken at the nearest 32-bit value.
int largest_code(const double* column, int nobs_) {
  double largest = 0.0;
  bool any = false;
  for (int o = 0; o < nobs_; ++o) {
    if (std::isnan(column[o])) continue;
    if (!any || column[o] > largest) largest = column[o];
    any = true;
  }
  largest = std::clamp(std::trunc(largest), -2147483647.0, 2147483647.0);
  return static_cast<int>(static_cast<std::int64_t>(largest) - 1);
}

bool all_at_least_one(const double* column, int nobs_) {
  for (int o = 0; o < nobs_; ++o)
    if (!(column[o] >= 1.0)) return false;
  return true;
}

// Creates maxs and the empty cells; returns the status of these creations.
std::uint32_t create_index(const double* x, int nobs_, int npred_) {
  std::uint32_t status = 0;
  const std::size_t count = static_cast<std::size_t>(std::max(npred_, 0));
  storage.predictors = static_cast<int>(count);
  try {
    // One element at least, so that a created array is never null.
    storage.maxs.assign(std::max<std::size_t>(count, 1), 0);
    storage.at_least_one.assign(std::max<std::size_t>(count, 1), 0);
    for (std::size_t i = 0; i < count; ++i) {
      const double* column = x + i * static_cast<std::size_t>(std::max(nobs_, 0));
      storage.maxs[i] = largest_code(column, nobs_);
      storage.at_least_one[i] = all_at_least_one(column, nobs_);
    }
    maxs = storage.maxs.data();
  } catch (const std::bad_alloc&) {
    status += kHeapNoMemory;
  }
  if (count != 0 && count > SIZE_MAX / sizeof(Tppheap) / count) return status + kHeapSizeOverflow;
  try {
    storage.cells.assign(std::max<std::size_t>(count * count, 1), Tppheap{});
    storage.arrays.clear();
    storage.arrays.resize(std::max<std::size_t>(count * count, 1));
    pp = storage.cells.data();
  } catch (const std::bad_alloc&) {
    status += kHeapNoMemory;
  }
  return status;
}

// Elements of an array with these extents: 0 when an extent is below 1,
// and false when the count or its bytes are not representable.
bool element_count(std::int64_t e1, std::int64_t e2, std::int64_t e3, std::uint64_t& count) {
  count = 0;
  if (e1 < 1 || e2 < 1 || e3 < 1) return true;
  std::uint64_t c = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(e1), static_cast<std::uint64_t>(e2), &c) ||
      __builtin_mul_overflow(c, static_cast<std::uint64_t>(e3), &c) ||
      c > SIZE_MAX / sizeof(double))
    return false;
  count = c;
  return true;
}

struct CellShape {
  int p, q;
  std::int64_t e1, e2, e3;
};

// Cells in creation order: for each p, (p, q) for q > p, then (p, p).
std::vector<CellShape> cell_shapes(std::int64_t layers) {
  std::vector<CellShape> shapes;
  for (int p = 1; p <= storage.predictors; ++p) {
    const std::int64_t mp = maxs[p - 1];
    for (int q = p + 1; q <= storage.predictors; ++q)
      shapes.push_back({p, q, 2 * mp, 2 * std::int64_t{maxs[q - 1]}, layers});
    shapes.push_back({p, p, mp + 1, mp + 1, layers});
  }
  return shapes;
}

// Whether the whole heap stays within the element budget.
bool within_budget(const std::vector<CellShape>& shapes) {
  std::uint64_t total = 0;
  for (const CellShape& c : shapes) {
    std::uint64_t count = 0;
    if (!element_count(c.e1, c.e2, c.e3, count) || __builtin_add_overflow(total, count, &total))
      return false;
  }
  return total <= kHeapElementBudget;
}

// Creates one cell's array filled with -1.0; returns the status code of
// the creation (0 on success).
int create_cell(const CellShape& c, bool affordable) {
  std::uint64_t count = 0;
  if (!element_count(c.e1, c.e2, c.e3, count)) return kHeapSizeOverflow;
  if (count == 0) return 0;  // an array without elements refers to nothing
  if (!affordable) return kHeapNoMemory;
  double* data = new (std::nothrow) double[count];
  if (!data) return kHeapNoMemory;
  std::fill(data, data + count, -1.0);
  storage.arrays[cell_index(c.p, c.q)].reset(data);
  const Tppheap cell{data, static_cast<int>(c.e1), static_cast<int>(c.e2), static_cast<int>(c.e3)};
  pp[cell_index(c.p, c.q)] = cell;
  pp[cell_index(c.q, c.p)] = cell;
  return 0;
}

// The memory count of the report: array elements, 32-bit, wrapping.
std::uint32_t memory_count_of(const CellShape& c) {
  const std::uint32_t p = static_cast<std::uint32_t>(maxs[c.p - 1]);
  const std::uint32_t q = static_cast<std::uint32_t>(maxs[c.q - 1]);
  const std::uint32_t g = static_cast<std::uint32_t>(c.e3);
  return c.p == c.q ? (p + 1) * (p + 1) * g : 4u * p * q * g;
}

void release_cell_arrays();
void release_all();

void set_up(int logunit, const double* x, int nobs_, int npred_, int maxsize, int algotype) {
  release_all();
  level2heap = 0;
  if (!heap_wanted(maxsize, algotype)) return;
  std::uint32_t status = create_index(x, nobs_, npred_);
  if (status != 0) return;
  // Layer s holds the risk for at most s + 1 leaves, s = 1 .. maxsize - 3.
  const std::vector<CellShape> shapes = cell_shapes(std::int64_t{maxsize} - 3);
  const bool affordable = within_budget(shapes);
  const std::uint32_t n = static_cast<std::uint32_t>(npred_);
  std::uint32_t memory = n * (n + 1);
  for (const CellShape& c : shapes) {
    memory += memory_count_of(c);
    status += static_cast<std::uint32_t>(create_cell(c, affordable));
  }
  if (status == 0) level2heap = 1;
  const int reported_status = static_cast<int>(status), reported_count = static_cast<int>(memory);
  writeheap2allocation(&logunit, &reported_status, &reported_count);
  // The search runs without a heap that failed part-way: the arrays built
  // go before the search needs memory of its own.
  if (status != 0) release_cell_arrays();
}

// Empties every cell; the index of cells stays.
void release_cell_arrays() {
  if (!pp) return;
  for (int p = 1; p <= storage.predictors; ++p) {
    pp[cell_index(p, p)] = Tppheap{};
    storage.arrays[cell_index(p, p)].reset();
    for (int q = p + 1; q <= storage.predictors; ++q) {
      pp[cell_index(q, p)] = Tppheap{};
      pp[cell_index(p, q)] = Tppheap{};
      storage.arrays[cell_index(p, q)].reset();
    }
  }
}

void release_all() {
  release_cell_arrays();
  pp = nullptr;
  maxs = nullptr;
  storage = HeapStorage{};
}

}  // namespace

int heap_predictors() { return pp && maxs ? storage.predictors : 0; }

const Tppheap* heap_cell(int p, int q) {
  const int count = heap_predictors();
  if (p < 1 || p > count || q < 1 || q > count) return nullptr;
  return &pp[cell_index(p, q)];
}

bool heap_values_at_least_one(int i) {
  return i >= 1 && i <= heap_predictors() && storage.at_least_one[i - 1];
}

}  // namespace dulmet

extern "C" {
void setuplevel2heap(const int* logunit, const double* x, const int* nobs, const int* npred,
                     const int* maxsize, const int* algotype) {
  dulmet::at_c_boundary(
      [&] { dulmet::set_up(*logunit, x, *nobs, *npred, *maxsize, *algotype); });
}

void deletelevel2heap() { dulmet::release_all(); }
}
