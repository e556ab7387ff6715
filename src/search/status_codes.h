// Status codes returned to the caller in `status`.
#pragma once

namespace dulmet {
enum StatusCode : int {
  // Requests the driver does not serve as asked.
  kStatusDepthBranchAndBound = 1,  // the plain depth search ran instead
  kStatusSizeSorted = 2,           // no search ran
  kStatusSizeSortedTree = 3,       // no search ran
  kStatusCompleted = 45,

  // Rejected before any search ran; no output but `status` was written.
  kRejectNobs = 101,             // nobs < 1
  kRejectNdep = 102,             // ndep < 1
  kRejectNpred = 103,            // npred < 0
  kRejectNtrees = 104,           // ntrees < 1
  kRejectMaxdepth = 105,         // maxdepth < 1
  kRejectMaxsize = 106,          // maxsize < 0
  kRejectUnrepresentable = 107,  // tree record or leaf capacity beyond 32 bits
  kRejectNtreevalues = 108,      // too few values per tree for the chosen search
  kRejectNnodes = 109,           // nnodes < ntreevalues / 5
  kRejectNtreesForSearch = 110,  // ntrees not what the chosen search writes
  kRejectClassCode = 111,        // a class code below 1
  kRejectAbsentClass = 112,      // expected risk: a class 1..K absent from a column
  kRejectPredictorValue = 113,   // NaN, infinite or beyond 32 bits
  kRejectResponseValue = 114,    // class code NaN, infinite or beyond 32 bits
  kRejectTooManyClasses = 115,   // expected risk: ndep * K * K beyond 32 bits
  kRejectRootChunk = 116,        // counter-free: root chunk index not below the chunk count
  kRejectUndividedChunks = 117,  // root chunks asked of a search that cannot be divided
  kRejectFewestLeaves = 118,     // fewest leaves asked of a search that does not serve it

  // The call ended early; outputs may hold presets.
  kFailMemory = 120,    // memory could not be had
  kFailInternal = 121,  // a broken invariant
  kStopAborted = 122,   // the host asked the search to stop
};
}  // namespace dulmet
