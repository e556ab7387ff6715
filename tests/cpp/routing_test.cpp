// The routing's plan for requests of every kind, and the README's table of
// which engine serves what: each of its rows is walked through the routing
// with requests it describes, and must name the engine the plan names.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "search/algotype.h"
#include "search/routing.h"

namespace dulmet_test {
namespace {

using dulmet::Engine;
using dulmet::RouteFacts;
using dulmet::SearchKind;
// Named as the README's rows name it, so the examples read like the cells they stand for.
constexpr int kBit64 = dulmet::kCounterFreeBit;

// Leaves the counter-free bit to the caller, so that a row can also carry thread bits without it
// and show that they are ignored.
int threads(int t) { return t << dulmet::kThreadsShift; }
// Asks for chunk k of m, with k counted from zero: chunks(5, 4) is the last of five.
int chunks(int m, int k) { return m << dulmet::kChunksShift | k << dulmet::kChunkShift; }

// Facts of a request the accelerated engines take, of `levels` split levels.
RouteFacts counting(int levels = 3) {
  // No data flag is set, so this alone describes a request whose data neither the depth engine nor
  // the squares engine takes. The helpers below add one fact at a time to it.
  RouteFacts f;
  f.counter_mode_engines = true;
  f.split_levels = levels;
  return f;
}
// A count measure whose data the depth engine takes. The default of three split levels is the
// least at which its root can be shared.
RouteFacts count_data(int levels = 3) {
  RouteFacts f = counting(levels);
  f.depth_engine_data = true;
  return f;
}
// An unordered predictor does not keep the depth engine from serving the request, but it does keep
// the root from being shared, so thread bits are ignored and chunks refused.
RouteFacts factor_data(int levels = 3) {
  RouteFacts f = count_data(levels);
  f.unordered_predictor = true;
  return f;
}
// Sets the squares flag in place of the depth engine's, since the two engines take different
// measures.
RouteFacts squares_data(int levels = 3) {
  RouteFacts f = counting(levels);
  f.squares_engine_data = true;
  return f;
}
RouteFacts squares_factor_data(int levels = 3) {
  RouteFacts f = squares_data(levels);
  f.unordered_predictor = true;
  return f;
}
// Starts from default facts and not from counting(), so no accelerated engine is offered to the
// external measure.
RouteFacts external(int levels = 3) {
  RouteFacts f;
  f.external_measure = true;
  f.split_levels = levels;
  return f;
}
// Takes the facts by value and clears one flag, so the data facts survive. Without the
// counter-free bit such a request falls to the literal recursion; with it, a size search is still
// served by the size engines and only its fallback becomes literal.
RouteFacts unaccelerated(RouteFacts f) {
  f.counter_mode_engines = false;
  return f;
}

// The every-size search on sums of squares that its fewest-leaves search takes.
RouteFacts squares_sizes() {
  // A flag of its own, apart from the one squares_data() sets: it admits the every-size search,
  // where the other admits the depth search.
  RouteFacts f = counting();
  f.squares_size_data = true;
  return f;
}

// How each engine reads in the README's table; a refusal names no engine.
std::string served_by(const dulmet::Plan& p) {
  // Tested before the engine, because a refused plan is described by its refusal whatever engine
  // it holds.
  if (p.refused) return "none: refused with status 117";
  // Each string is compared with the README's second cell character by character, backticks
  // included, so the wording has to change in both places together. There is no default case,
  // which lets a compiler warn when a new engine lacks its text.
  switch (p.engine) {
    case Engine::none: return "none: status 2 or 3";
    case Engine::literal: return "the literal recursion (`src/literal`)";
    case Engine::counter_mode: return "the counter-mode engines (`src/counter_mode`)";
    // The text is the same for one thread and for several; the actual thread count is checked in
    // PlansCarryTheirFallbackThreadsAndChunks.
    case Engine::squares:
      return "the sums-of-squares engine (`src/counter_free/squares_*`), its root's thresholds "
             "shared by t threads from 3 split levels without an unordered predictor";
    case Engine::depth: return "the counter-free depth engine (`src/counter_free/depth_search`), one thread";
    case Engine::shared_root_depth:
      return "the counter-free depth engine, its root's splits shared by t threads or cut into m "
             "chunks (`src/counter_free/root_workers`)";
    case Engine::size: return "the counter-free size engines (`src/counter_free/size_*`)";
    case Engine::squares_fewest:
      return "the sums-of-squares every-size search below `boundh` "
             "(`src/counter_free/squares_fewest`), one thread";
  }
  // Reached only by an engine value without a case above. It differs from every text there, so a
  // missing case shows as a mismatch with the README.
  return "?";
}

// The kind is given to the routing beside algotype and is not derived from it here, so each
// example must keep the two in step: depth_tree goes with type 1, depth_tree_all with 5,
// depth_sorted with 8.
struct Example {
  SearchKind kind;
  int algotype;
  RouteFacts facts;
};

// Requests each row of the README's table describes, by its first cell.
const std::map<std::string, std::vector<Example>>& examples() {
  // Built once, on the first call, and returned by reference. The test compares an iterator from
  // one call with end() from another, which is valid only because both come from this one map. Of
  // two rows with the same key the map keeps one, and the size check would then fall short.
  static const std::map<std::string, std::vector<Example>> rows = {
      {"without bit 64, the external measure (`measurecode` bit 7) or every acceleration switched off",
       {{SearchKind::depth_tree, 1, external()},
        {SearchKind::size_all, 4, external()},
        {SearchKind::depth_all, 4, unaccelerated(count_data())},
        {SearchKind::size_tree, 1, unaccelerated(counting())}}},
      {"without bit 64, any other search",
       {{SearchKind::depth_tree, 1, count_data()},
        {SearchKind::depth_sorted, 8, counting()},
        {SearchKind::size_bb, 2, counting()},
        // Thread and chunk bits mean nothing without bit 64.
        {SearchKind::depth_tree, 1 | threads(4) | chunks(2, 1), count_data(5)}}},
      {"bit 64, the external measure",
       {{SearchKind::depth_tree, 1 | kBit64, external()},
        {SearchKind::size_tree_all, 5 | kBit64, external()}}},
      {"bit 64, a sorted search (bit 8) or size-limited branch and bound (type 2)",
       {{SearchKind::depth_sorted, 8 | kBit64, count_data()},
        {SearchKind::depth_tree_sorted, 9 | kBit64 | threads(4), count_data(5)},
        {SearchKind::size_bb, 2 | kBit64, counting()}}},
      {"bit 64, a depth search of at most 31 levels, sums of squares, unordered predictors of at "
       "most 31 categories",
       {{SearchKind::depth_plain, kBit64, squares_data()},
        {SearchKind::depth_tree, 1 | kBit64 | threads(4), squares_factor_data(5)},
        {SearchKind::depth_tree_all, 5 | kBit64 | threads(8), squares_data(6)},
        {SearchKind::depth_tree, 1 | kBit64, squares_data(30)}}},
      {"bit 64, a depth search of at most 31 levels, a count measure whose data the depth engine "
       "takes, t at most 1 and m = 0",
       {{SearchKind::depth_tree, 1 | kBit64, count_data()},
        {SearchKind::depth_all, 4 | kBit64 | threads(1), count_data(0)},
        {SearchKind::depth_plain, 2 | kBit64, factor_data(30)}}},
      {"the same with t > 1 or m > 0, 3 or more split levels and no unordered predictor",
       {{SearchKind::depth_tree, 1 | kBit64 | threads(2), count_data(3)},
        {SearchKind::depth_tree_all, 5 | kBit64 | chunks(4, 3), count_data(6)},
        {SearchKind::depth_plain, kBit64 | threads(3) | chunks(2, 0), count_data(30)}}},
      {"the same with t > 1 and an unordered predictor or fewer than 3 split levels",
       {{SearchKind::depth_tree, 1 | kBit64 | threads(4), factor_data(5)},
        {SearchKind::depth_tree, 1 | kBit64 | threads(4), count_data(2)}}},
      {"bit 64, a depth search the engines do not take: deeper than 31 levels, expected risk beyond "
       "the weights' range, an unordered predictor of more than 31 categories, or whose losses reach "
       "the small-node penalty",
       {{SearchKind::depth_tree, 1 | kBit64, count_data(31)},
        {SearchKind::depth_tree, 1 | kBit64 | threads(4), counting(5)},
        {SearchKind::depth_all, 4 | kBit64, counting()}}},
      {"bit 64, a size search of type 0 or 1 (bit 4 and the level-2 heap included)",
       {{SearchKind::size_plain, kBit64, counting()},
        {SearchKind::size_tree, 1 | kBit64 | threads(4), counting()},
        {SearchKind::size_all, 4 | kBit64, counting()},
        {SearchKind::size_all_heap, 4 | kBit64, counting()},
        {SearchKind::size_tree_all, 5 | kBit64, unaccelerated(counting())}}},
      {"bit 64 and bit 32, the every-size risk search (type 0, bit 4) of sums of squares on ordered "
       "predictors with finite squares",
       {{SearchKind::size_all, 4 | kBit64 | dulmet::kFewestLeavesBit, squares_sizes()},
        {SearchKind::size_all_heap, 4 | kBit64 | dulmet::kFewestLeavesBit | threads(4),
         squares_sizes()}}},
      {"bit 64 and m > 0, any search not shared out above",
       {{SearchKind::depth_tree, 1 | kBit64 | chunks(2, 0), squares_data(5)},
        {SearchKind::depth_tree, 1 | kBit64 | chunks(2, 1), factor_data(5)},
        {SearchKind::depth_tree, 1 | kBit64 | chunks(2, 0), count_data(2)},
        {SearchKind::depth_tree, 1 | kBit64 | chunks(2, 0), counting(5)},
        {SearchKind::depth_sorted, 8 | kBit64 | chunks(3, 2), count_data(5)},
        {SearchKind::size_tree, 1 | kBit64 | chunks(2, 0), counting()},
        {SearchKind::depth_tree, 1 | kBit64 | chunks(2, 0), external(5)},
        {SearchKind::none, 8 | kBit64 | chunks(2, 0), count_data(5)}}},
      {"size mode, a sorted search (bit 8)",
       {{SearchKind::none, 8, counting()}, {SearchKind::none, 9 | kBit64, counting()}}},
  };
  return rows;
}

// Both cells are kept as written, with their Markdown, because the first is a lookup key and the
// second is compared whole.
struct ReadmeRow {
  std::string request, served_by;
};

// The rows of the README's "Which engine serves what" table.
std::vector<ReadmeRow> readme_rows() {
  // A file that cannot be opened yields no lines and so no rows; the size assertion in the test
  // then fails instead of the loop passing over nothing.
  std::ifstream in(DULMET_README);
  std::vector<ReadmeRow> rows;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // Any other second-level heading ends the section. A "### " heading does not, since its third
    // character is not a space.
    if (line.rfind("## ", 0) == 0) inside = line == "## Which engine serves what";
    // A separator such as |---|---| has no space after its first bar and is passed over here. The
    // length test keeps the unsigned size() - 4 below from wrapping around.
    if (!inside || line.rfind("| ", 0) != 0 || line.size() < 4) continue;
    // Strips the leading "| " and the closing " |": "| a | b |" has 9 characters, and the 5 from
    // position 2 are "a | b". A blank after the last bar would leave part of the closing bar in
    // the second cell.
    const std::string body = line.substr(2, line.size() - 4);
    // Cuts at the first bar, so a further one stays in the second cell. In "a | b" the cut is 1
    // and the second cell starts at 4.
    const std::size_t cut = body.find(" | ");
    if (cut == std::string::npos) continue;
    ReadmeRow row{body.substr(0, cut), body.substr(cut + 3)};
    // The table's heading row is the one whose first cell reads "Request".
    if (row.request != "Request") rows.push_back(row);
  }
  return rows;
}

TEST(Routing, EveryReadmeRowNamesTheEngineOfItsRequests) {
  const std::vector<ReadmeRow> rows = readme_rows();
  // Together with the lookup below, this catches both directions: a README row without examples
  // fails the lookup, and examples without a README row make the counts differ, as long as the
  // README repeats no row.
  ASSERT_EQ(rows.size(), examples().size()) << "rows of the README's routing table";
  for (const ReadmeRow& row : rows) {
    const auto found = examples().find(row.request);
    // An assertion and not an expectation, because the iterator is dereferenced next.
    ASSERT_NE(found, examples().end()) << "no requests for the README row: " << row.request;
    for (const Example& e : found->second)
      EXPECT_EQ(served_by(dulmet::plan_search(e.kind, e.algotype, e.facts)), row.served_by)
          << row.request << ", algotype " << e.algotype;
  }
}

// A counter-free engine hands back to the engine the request has without
// the bit; only the shared root carries threads and chunks.
TEST(Routing, PlansCarryTheirFallbackThreadsAndChunks) {
  struct Case {
    const char* name;
    SearchKind kind;
    int algotype;
    RouteFacts facts;
    // The fallback is the engine the same request would have without the bit: counter-mode, or
    // literal when accelerations are off. When no counter-free engine serves the request there is
    // nothing to hand back, and it is none.
    Engine engine, fallback;
    // What the plan should carry, not what was asked for. Four threads on data with an unordered
    // predictor become 1, absent thread bits also read as 1, and chunk bits without the
    // counter-free bit come out as 0. Squares keep their four threads from three split levels on.
    int threads, chunks, chunk;
  };
  const Case cases[] = {
      {"serial depth", SearchKind::depth_tree, 1 | kBit64, count_data(), Engine::depth,
       Engine::counter_mode, 1, 0, 0},
      {"threads ignored by a factor", SearchKind::depth_tree, 1 | kBit64 | threads(4),
       factor_data(5), Engine::depth, Engine::counter_mode, 1, 0, 0},
      {"threads", SearchKind::depth_all, 4 | kBit64 | threads(6), count_data(4),
       Engine::shared_root_depth, Engine::counter_mode, 6, 0, 0},
      {"a chunk on two threads", SearchKind::depth_tree, 1 | kBit64 | threads(2) | chunks(5, 4),
       count_data(3), Engine::shared_root_depth, Engine::counter_mode, 2, 5, 4},
      {"threads 0 read as one", SearchKind::depth_tree, 1 | kBit64 | chunks(3, 1), count_data(4),
       Engine::shared_root_depth, Engine::counter_mode, 1, 3, 1},
      {"squares share threads", SearchKind::depth_tree, 1 | kBit64 | threads(4), squares_data(5),
       Engine::squares, Engine::counter_mode, 4, 0, 0},
      {"threads ignored by squares with a factor", SearchKind::depth_tree,
       1 | kBit64 | threads(4), squares_factor_data(5), Engine::squares, Engine::counter_mode, 1, 0,
       0},
      {"squares of two split levels on one thread", SearchKind::depth_tree,
       1 | kBit64 | threads(4), squares_data(2), Engine::squares, Engine::counter_mode, 1, 0, 0},
      {"size without accelerations", SearchKind::size_tree, 1 | kBit64, unaccelerated(counting()),
       Engine::size, Engine::literal, 1, 0, 0},
      {"no counter-free engine", SearchKind::size_bb, 2 | kBit64, counting(), Engine::counter_mode,
       Engine::none, 1, 0, 0},
      {"without the bit", SearchKind::depth_tree, 1 | threads(4) | chunks(2, 1), count_data(5),
       Engine::counter_mode, Engine::none, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const dulmet::Plan p = dulmet::plan_search(c.kind, c.algotype, c.facts);
    // None of these rows may be refused: thread bits an engine cannot use are dropped, whereas
    // unusable chunk bits would turn the request away.
    EXPECT_FALSE(p.refused) << c.name;
    EXPECT_EQ(p.engine, c.engine) << c.name;
    EXPECT_EQ(p.fallback, c.fallback) << c.name;
    EXPECT_EQ(p.threads, c.threads) << c.name;
    EXPECT_EQ(p.chunks, c.chunks) << c.name;
    EXPECT_EQ(p.chunk, c.chunk) << c.name;
  }
}

// The fewest leaves are counted by the counter-free depth engine's tree
// searches on exact leaf costs, serial or shared; any other request that
// asks for them is refused.
TEST(Routing, FewestLeavesOnlyWhereTheDepthEngineCountsThem) {
  const int fewest = dulmet::kFewestLeavesBit;
  // Four split levels, so that the thread and chunk rows have a root deep enough to share and only
  // the fact under test decides.
  RouteFacts exact = count_data(4);
  exact.leaf_costs_exact = true;
  RouteFacts factor = factor_data(4);
  factor.leaf_costs_exact = true;
  // Exact leaf costs are set here too, so the refusal of this row comes from the measure and not
  // from inexact values. The every-size squares search that does serve this bit is covered by the
  // README rows.
  RouteFacts squares = squares_data(4);
  squares.leaf_costs_exact = true;
  struct Case {
    const char* name;
    SearchKind kind;
    int algotype;
    RouteFacts facts;
    bool served;
  };
  // Most rows change one thing against the first. "values not exact", for instance, is the same
  // request on count_data(4), where the exactness flag is left unset.
  const Case cases[] = {
      {"tree search", SearchKind::depth_tree, 1 | kBit64 | fewest, exact, true},
      {"every limit's tree", SearchKind::depth_tree_all, 5 | kBit64 | fewest, exact, true},
      {"on threads", SearchKind::depth_tree, 1 | kBit64 | fewest | threads(4), exact, true},
      {"in chunks", SearchKind::depth_tree, 1 | kBit64 | fewest | chunks(3, 2), exact, true},
      {"risk only", SearchKind::depth_plain, kBit64 | fewest, exact, false},
      {"values not exact", SearchKind::depth_tree, 1 | kBit64 | fewest, count_data(4), false},
      {"an unordered predictor", SearchKind::depth_tree, 1 | kBit64 | fewest, factor, true},
      {"unordered on threads", SearchKind::depth_tree, 1 | kBit64 | fewest | threads(4), factor, true},
      {"sums of squares", SearchKind::depth_tree, 1 | kBit64 | fewest, squares, false},
      {"a size search", SearchKind::size_tree, 1 | kBit64 | fewest, exact, false},
      {"without bit 64", SearchKind::depth_tree, 1 | fewest, exact, false},
  };
  for (const Case& c : cases) {
    const dulmet::Plan p = dulmet::plan_search(c.kind, c.algotype, c.facts);
    EXPECT_EQ(p.fewest_leaves, c.served) << c.name;
    // Without bit 64 the flag is neither served nor refused, so both fields must be false. A size
    // search with bit 64 is unserved and refused, and the plain tree search is served and not
    // refused.
    EXPECT_EQ(p.refuses_fewest_leaves, c.served == false && (c.algotype & kBit64)) << c.name;
  }
}

}  // namespace
}  // namespace dulmet_test
