// Requests with algotype bit 64 ("counters not needed"): the searches the
// counter-free engines serve, and the counters they leave as preset.
#pragma once
#include "search/counter_free.h"
#include "search/dispatch.h"

namespace dulmet {

inline constexpr int kCountersNotNeeded = kCounterFreeBit;

// Runs `kind` on the current driver call without counters when an engine
// serves it; false when the caller must run the counter-mode search.
// `algotype`'s higher bits may ask for threads or one chunk of the root.
bool run_counter_free(SearchKind kind, double* risks, double* treebuf, int algotype);

// True when `algotype` asks, with the counter-free bit, for root chunks.
bool asks_root_chunks(int algotype);

// True when `algotype` asks for root chunks of a search the counter-free
// engine does not cut (it would run whole in every chunk): the driver
// refuses such a request before it writes any output.
bool refuses_root_chunks(SearchKind kind, int algotype);

// True when `algotype` asks, with the counter-free bit, for the fewest
// leaves among the optimal trees of a search that does not serve it (not a
// depth tree search of misclassification on ordered predictors, or values
// that would not stay exact): the driver refuses it before any output.
bool refuses_fewest_leaves(SearchKind kind, int algotype);

// Puts nn, ns, nst, nr, depth and nnl back to the driver's presets.
void restore_counter_presets(int maxdepth);

}  // namespace dulmet
