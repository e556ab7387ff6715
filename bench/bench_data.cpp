/*
 * Supplies the benchmark's data sets, either parsed from 0/1 text files or drawn from a fixed
 * generator. A file passes from the directory lookup through read_rows, which checks its shape, to
 * from_rows, which turns rows into the column-major layout. Both kinds of set live in
 * function-local statics, so the pointers and references handed out stay valid while the program
 * runs.
 */
#include "bench_data.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace dulmet_bench {
namespace {

bool is_dir(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

std::string parent(const std::string& path) {
  // "bench/a.cpp" gives "bench", and a bare "bench" gives ".", so applying this twice to a
  // relative source path still yields a usable directory.
  const auto cut = path.find_last_of('/');
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

// Rows of 0/1 integers, one object a line; false on the first bad line.
bool read_rows(std::ifstream& in, std::vector<std::vector<int>>& rows, std::string* why) {
  std::string line;
  long number = 0;
  while (std::getline(in, line)) {
    // Blank lines are counted too, so the number in a message matches the line in the file.
    ++number;
    std::istringstream fields(line);
    std::vector<int> row;
    for (int v; fields >> v;) {
      if (v != 0 && v != 1) {
        *why = "line " + std::to_string(number) + ": value other than 0 or 1";
        return false;
      }
      row.push_back(v);
    }
    // Extraction stops at the end of the line or at text that is no integer. For "1 0 x" it stops
    // at x with input left, which is what tells the two apart.
    if (!fields.eof()) {
      *why = "line " + std::to_string(number) + ": not a number";
      return false;
    }
    if (row.empty()) continue;
    // The first row that is not blank sets the width for the rest.
    if (!rows.empty() && row.size() != rows.front().size()) {
      *why = "line " + std::to_string(number) + ": column count differs";
      return false;
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty() || rows.front().size() < 2) {
    *why = "no objects or no predictors";
    return false;
  }
  return true;
}

// Expects rows as read_rows accepts them, equally long and not empty. With 3 objects, the second
// predictor of the last object lands in x[1 * 3 + 2] = x[5].
std::unique_ptr<BenchData> from_rows(const std::string& name,
                                     const std::vector<std::vector<int>>& rows) {
  auto d = std::make_unique<BenchData>();
  d->name = name;
  d->nobs = static_cast<int>(rows.size());
  d->npred = static_cast<int>(rows.front().size()) - 1;
  d->x.resize(static_cast<std::size_t>(d->nobs) * d->npred);
  d->predtype.assign(d->npred, 0);
  for (int o = 0; o < d->nobs; ++o) {
    d->classes.push_back(rows[o][0] + 1.0);
    for (int i = 0; i < d->npred; ++i)
      d->x[static_cast<std::size_t>(i) * d->nobs + o] = rows[o][i + 1];
  }
  return d;
}

// A small fixed generator, so the data are the same on every platform.
struct Lcg {
  std::uint64_t state;
  std::uint32_t next() {
    // Unsigned arithmetic wraps modulo 2^64, as the generator needs. The shift keeps the top 31
    // bits, so dividing by 2^31 in unit() gives a value from 0 up to but not including 1.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  }
  int below(int k) { return static_cast<int>(next() % static_cast<std::uint32_t>(k)); }
  double unit() { return next() / 2147483648.0; }
};

BenchData make_generated() {
  constexpr int kObjects = 400, kOrdered = 6, kCategorical = 2;
  constexpr int kValues = 30, kCategories = 5;
  BenchData d;
  d.name = "generated";
  d.nobs = kObjects;
  d.npred = kOrdered + kCategorical;
  d.x.resize(static_cast<std::size_t>(d.nobs) * d.npred);
  // The values depend on the order of draws: predictors column by column, then two noise draws per
  // object. Adding or moving a draw changes the data after it.
  Lcg rng{20240601};
  for (int i = 0; i < d.npred; ++i) {
    const bool cat = i >= kOrdered;
    d.predtype.push_back(cat ? 1 : 0);
    for (int o = 0; o < d.nobs; ++o)
      d.x[static_cast<std::size_t>(i) * d.nobs + o] = 1 + rng.below(cat ? kCategories : kValues);
  }
  auto at = [&](int o, int i) { return d.x[static_cast<std::size_t>(i) * d.nobs + o]; };
  for (int o = 0; o < d.nobs; ++o) {
    const bool odd_category = static_cast<int>(at(o, kOrdered)) % 2 == 1;
    // at() returns a double, so the division keeps its fraction. Values 15 and 20 with category 3
    // give 0.5 + 0.8 + 0.5 = 1.8, which is class 3 whatever the noise; 6 and 10 with category 2
    // give 0.2, which is class 1.
    const double signal = at(o, 0) / kValues + (at(o, 1) > kValues / 2 ? 0.8 : 0.0) +
                          (odd_category ? 0.5 : 0.0);
    const double noisy = signal + 0.6 * rng.unit();
    d.classes.push_back(noisy < 0.9 ? 1.0 : noisy < 1.6 ? 2.0 : 3.0);
    d.real.push_back(3.0 * signal + rng.unit());
  }
  // The losses are listed column by column, so the 4.0 at index 2 is row 3 of column 1.
  d.prior = {0.5, 0.3, 0.2};
  // Calling a class-3 object class 1 costs most.
  d.lossm = {0.0, 1.0, 4.0,  //
             1.5, 0.0, 1.0,  //
             2.0, 1.0, 0.0};
  return d;
}

}  // namespace

std::string binary_data_dir() {
  if (const char* env = std::getenv("DULMET_DATA_DIR"); env && is_dir(env)) return env;
  const std::string from_cwd = "../shared/data/binary";
  if (is_dir(from_cwd)) return from_cwd;
  // __FILE__ is the path the compiler was given; if that is relative, this candidate too depends
  // on the working directory.
  const std::string from_repo = parent(parent(__FILE__)) + "/../shared/data/binary";
  if (is_dir(from_repo)) return from_repo;
  return "";
}

const BenchData* binary_data(const std::string& file, std::string* why) {
  static std::map<std::string, std::unique_ptr<BenchData>> loaded;
  // Only successful loads are kept, so a file that failed is tried again at the next call. The map
  // owns each set through a pointer, and later insertions do not move it.
  if (auto hit = loaded.find(file); hit != loaded.end()) return hit->second.get();
  const std::string dir = binary_data_dir();
  if (dir.empty()) {
    *why = "no data directory ../shared/data/binary";
    return nullptr;
  }
  std::ifstream in(dir + "/" + file);
  if (!in) {
    *why = dir + "/" + file + " not found";
    return nullptr;
  }
  std::vector<std::vector<int>> rows;
  if (!read_rows(in, rows, why)) {
    *why = file + ": " + *why;
    return nullptr;
  }
  const std::string name = file.substr(0, file.find_last_of('.'));
  return (loaded[file] = from_rows(name, rows)).get();
}

const BenchData& generated_data() {
  static const BenchData d = make_generated();
  return d;
}

}  // namespace dulmet_bench
