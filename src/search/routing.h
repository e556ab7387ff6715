// Which engine serves a request, and how it shares out its work: the one
// decision the driver and the counter-free entry both act on.
#pragma once

#include "search/dispatch.h"

namespace dulmet {

enum class Engine {
  none,               // no search runs (size mode sorted: status 2 or 3)
  literal,            // the literal recursions (src/literal)
  counter_mode,       // the accelerated engines on the literal's counters (src/counter_mode)
  depth,              // counter-free depth engine, one thread
  shared_root_depth,  // counter-free depth engine, root splits shared by threads or chunks
  squares,            // counter-free sums-of-squares depth engine, one thread
  size,               // counter-free size engines
  squares_fewest,     // counter-free fewest leaves below a bound, sums of squares
};

// What of the request and its data the choice reads. Facts about the
// data are looked at only where they can change the engine, and are false
// elsewhere.
struct RouteFacts {
  bool counter_mode_engines = false;  // the accelerated engines take the request
  bool external_measure = false;      // heterogeneity from the host's hook
  int split_levels = 0;               // levels of splits below the root (maxlevel)
  bool unordered_predictor = false;
  bool depth_engine_data = false;     // the counter-free depth engine takes the data
  bool squares_engine_data = false;   // the sums-of-squares engine takes the data
  // Misclassification whose values stay exact doubles with a cost per leaf.
  bool leaf_costs_exact = false;
  // Sums of squares on ordered predictors with finite squares, for the
  // every-size risk search.
  bool squares_size_data = false;
};

struct Plan {
  Engine engine = Engine::none;
  // Where a counter-free engine hands back a request it cannot finish
  // (memory, a risk out of order, a budget beyond the rows).
  Engine fallback = Engine::none;
  int threads = 1;  // threads that share the root
  int chunks = 0;   // 0: the whole root; else the root's splits cut into this many
  int chunk = 0;    // the chunk this call solves
  // Root chunks asked of a search that would run whole in every chunk:
  // refused before any output is written.
  bool refused = false;
  // The fewest leaves among the optimal trees: in a depth search leaves
  // carry a cost; the every-size risk search on sums of squares answers
  // only the budgets that reach `boundh`.
  bool fewest_leaves = false;
  // The fewest leaves asked of a search that does not count them: refused
  // before any output is written.
  bool refuses_fewest_leaves = false;
};

// The risk-only searches over every leaf budget.
bool every_size_risk_kind(SearchKind kind);

// The searches that, with the fewest-leaves bit, answer sums of squares
// below `boundh`: the every-size risks, and the single-size tree at the
// fewest budget whose risk reaches it.
bool squares_fewest_kind(SearchKind kind);

// True when the word asks, with the counter-free bit, for root chunks.
bool asks_root_chunks(int algotype);

// True for the depth searches the counter-free engines can serve at this
// number of split levels.
bool counter_free_depth_kind(SearchKind kind, int split_levels);

Plan plan_search(SearchKind kind, int algotype, const RouteFacts& facts);

}  // namespace dulmet
