/*
 * Builds the list of comparison requests on the first call and hands out the same list afterwards.
 * The cases of a group are pushed one after another, and run_peer_cases depends on that order: it
 * closes a group as soon as the group name changes.
 */
#include "peer_cases.h"

namespace dulmet_bench {

const std::vector<PeerCase>& peer_cases() {
  static const std::vector<PeerCase> all = [] {
    const char* binarised[] = {
        "anneal", "audiology", "australian-credit", "breast-wisconsin", "diabetes",
        "german-credit", "heart-cleveland", "hepatitis", "hypothyroid", "ionosphere",
        "kr-vs-kp", "lymph", "mushroom", "pendigits", "primary-tumor", "segment", "soybean",
        "splice-1", "tic-tac-toe", "vehicle", "vote", "yeast", "zoo-1"};
    const char* leaf_limited[] = {"anneal", "german-credit", "tic-tac-toe", "vehicle"};
    const char* continuous[] = {"avila", "bank", "bidding", "magic",
                                "raisin", "rice", "segment", "wilt"};
    // 23 sets at 4 depths, 4 sets at 3 leaf limits and 8 sets at 2 depths make 92 + 12 + 16 = 120
    // cases.
    std::vector<PeerCase> cases;
    for (int levels = 2; levels <= 5; ++levels)
      for (const char* name : binarised)
        cases.push_back({"binarised D" + std::to_string(levels),
                         {Source::binary, std::string(name) + ".txt", levels, 0, 1, 1, {}}});
    // 3, 5 and 7 split nodes at four levels.
    for (const char* name : leaf_limited)
      for (int leaves : {4, 6, 8})
        cases.push_back({"leaf-limited D4", {Source::binary, std::string(name) + ".txt", 4, leaves, 1, 1, {}}});
    for (int levels = 2; levels <= 3; ++levels)
      for (const char* name : continuous)
        cases.push_back({"continuous D" + std::to_string(levels),
                         {Source::continuous, std::string(name) + ".txt", levels, 0, 1, 1, {}}});
    return cases;
  }();
  return all;
}

}  // namespace dulmet_bench
