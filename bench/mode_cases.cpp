// Reference times, seconds on one thread: "before" is this library before
// the counter-free searches; the peers were run side by side with it on the
// same requests and found the same optima.
#include "mode_cases.h"

namespace dulmet_bench {

std::string mode_case_name(const ModeCase& c) {
  std::string name = c.file.substr(0, c.file.find_last_of('.'));
  if (c.source == Source::continuous) name = "cont-" + name;
  if (c.source == Source::regression) name = "uniform" + c.file;
  if (c.source == Source::factor) name = "factor" + c.file;
  if (c.source == Source::noise) name = "noise" + c.file;
  name += "/D" + std::to_string(c.levels);
  if (c.maxsize) name += "/s" + std::to_string(c.maxsize);
  if (c.measurecode != 1) name += "/m" + std::to_string(c.measurecode);
  if (c.algotype & 4) name += "/all";
  if (c.algotype & 32) name += "/fewest";
  if (c.maxsize && !(c.algotype & 1)) name += "/risk";
  return name;
}

const std::vector<ModeCase>& mode_cases() {
  using S = Source;
  static const std::vector<ModeCase> all = with_squares_cases({
      // Binarised sets, misclassification, depth-limited.
      {S::binary, "anneal.txt", 4, 0, 1, 1, {"0.75", "0.095", "0.20", "-"}},
      {S::binary, "anneal.txt", 5, 0, 1, 1, {"156", "1.09", "2.09", "-"}},
      {S::binary, "german-credit.txt", 4, 0, 1, 1, {"19.8", "1.34", "2.38", "-"}},
      {S::binary, "ionosphere.txt", 4, 0, 1, 1, {"over 3000", "22.2", "61.2", "-"}},
      {S::binary, "mushroom.txt", 4, 0, 1, 1, {"9.4", "0.77", "0.62", "-"}},
      {S::binary, "pendigits.txt", 4, 0, 1, 1, {"over 120", "14.2", "56.7", "-"}},
      {S::binary, "segment.txt", 4, 0, 1, 1, {"3.0", "0.078", "0.051", "-"}},
      {S::binary, "vehicle.txt", 4, 0, 1, 1, {"325", "2.09", "7.19", "-"}},
      {S::binary, "kr-vs-kp.txt", 5, 0, 1, 1, {"over 120", "1.37", "5.02", "-"}},
      {S::binary, "vote.txt", 5, 0, 1, 1, {"12.5", "0.74", "0.54", "-"}},
      {S::binary, "splice-1.txt", 3, 0, 1, 1, {"6.9", "1.60", "1.20", "-"}},
      {S::binary, "tic-tac-toe.txt", 5, 0, 1, 1, {}},
      {S::binary, "heart-cleveland.txt", 5, 0, 1, 1, {}},
      {S::binary, "german-credit.txt", 5, 0, 1, 1, {}},
      {S::binary, "breast-wisconsin.txt", 5, 0, 1, 1, {}},
      {S::binary, "audiology.txt", 5, 0, 1, 1, {}},
      {S::binary, "ionosphere.txt", 3, 0, 1, 1, {}},
      {S::binary, "german-credit.txt", 3, 0, 1, 1, {}},
      {S::binary, "kr-vs-kp.txt", 4, 0, 1, 1, {}},
      {S::binary, "heart-cleveland.txt", 4, 0, 1, 1, {}},
      // Leaf-limited at 4 levels: 3, 5 and 7 split nodes.
      {S::binary, "anneal.txt", 4, 4, 1, 1, {}},
      {S::binary, "anneal.txt", 4, 6, 1, 1, {}},
      {S::binary, "anneal.txt", 4, 8, 1, 1, {}},
      {S::binary, "tic-tac-toe.txt", 4, 6, 1, 1, {}},
      {S::binary, "vehicle.txt", 4, 6, 1, 1, {"over 120", "4.1", "-", "-"}},
      {S::binary, "vehicle.txt", 4, 8, 1, 1, {}},
      {S::binary, "german-credit.txt", 4, 6, 1, 1, {}},
      // Every leaf limit at once, as the front end asks for all = TRUE.
      {S::binary, "anneal.txt", 4, 6, 1, 5, {}},
      {S::binary, "vehicle.txt", 4, 6, 1, 5, {}},
      // The same limits, risk only: the smallest-tree step's searches.
      {S::binary, "anneal.txt", 4, 6, 1, 0, {}},
      {S::binary, "vehicle.txt", 4, 6, 1, 0, {}},
      {S::binary, "vehicle.txt", 4, 8, 1, 0, {}},
      {S::binary, "anneal.txt", 4, 6, 1, 4, {}},
      {S::binary, "vehicle.txt", 4, 6, 1, 4, {}},
      // Continuous sets as the front end codes them, two and three levels.
      {S::continuous, "bank.txt", 2, 0, 1, 1, {"1.19", "-", "-", "0.003"}},
      {S::continuous, "raisin.txt", 2, 0, 1, 1, {"1.57", "-", "-", "0.014"}},
      {S::continuous, "rice.txt", 2, 0, 1, 1, {"47.6", "-", "-", "0.083"}},
      {S::continuous, "wilt.txt", 2, 0, 1, 1, {"52.1", "-", "-", "0.058"}},
      {S::continuous, "segment.txt", 2, 0, 1, 1, {"15.6", "-", "-", "0.056"}},
      {S::continuous, "bidding.txt", 2, 0, 1, 1, {"15.2", "-", "-", "0.093"}},
      {S::continuous, "magic.txt", 2, 0, 1, 1, {"over 300", "-", "-", "0.47"}},
      {S::continuous, "avila.txt", 2, 0, 1, 1, {"over 300", "-", "-", "0.225"}},
      {S::continuous, "bank.txt", 3, 0, 1, 1, {"over 300", "-", "-", "0.057"}},
      {S::continuous, "raisin.txt", 3, 0, 1, 1, {"over 300", "-", "-", "1.68"}},
      {S::continuous, "rice.txt", 3, 0, 1, 1, {"over 300", "-", "-", "30.7"}},
      {S::continuous, "wilt.txt", 3, 0, 1, 1, {"over 300", "-", "-", "1.53"}},
      {S::continuous, "segment.txt", 3, 0, 1, 1, {"-", "-", "-", "5.29"}},
      // Leaf limits on iris as R fits it (maxdepth = maxsize): few distinct values, many ties.
      {S::continuous, "iris.txt", 3, 3, 1, 1, {}},
      {S::continuous, "iris.txt", 4, 4, 1, 1, {}},
      {S::continuous, "iris.txt", 5, 5, 1, 1, {}},
      {S::continuous, "iris.txt", 6, 6, 1, 1, {}},
      {S::continuous, "iris.txt", 5, 5, 3, 1, {}},
      {S::continuous, "iris.txt", 6, 6, 1, 5, {}},  // every size, as all = TRUE asks
      {S::continuous, "bank.txt", 3, 4, 1, 1, {}},  // many distinct values
      {S::continuous, "bank.txt", 3, 4, 1, 0, {}},  // the same, risk only
      {S::continuous, "bank.txt", 3, 4, 3, 1, {}},
      {S::continuous, "bank.txt", 3, 4, 1, 5, {}},  // every size, as all = TRUE asks
      {S::continuous, "bank.txt", 3, 4, 1, 4, {}},  // the same, risks only
      // A leaf limit on uniform predictors with a real response.
      {S::regression, "1000x10", 2, 3, 0, 1, {}},
      {S::regression, "1000x10", 2, 3, 0, 0, {}},
      {S::regression, "1000x10", 2, 3, 0, 5, {}},
      {S::regression, "1000x10", 2, 3, 0, 4, {}},
      // Expected risk (class shares as priors, unit losses) beside misclassification.
      {S::continuous, "bank.txt", 2, 0, 3, 1, {}},
      {S::continuous, "rice.txt", 2, 0, 3, 1, {}},
      {S::continuous, "raisin.txt", 3, 0, 3, 1, {}},
      {S::continuous, "wilt.txt", 3, 0, 3, 1, {}},
      // Regression on uniform predictors, every value distinct.
      {S::regression, "5000x10", 2, 0, 0, 1, {}},
  });
  static const std::vector<ModeCase> with_factors = [] {
    std::vector<ModeCase> cases = all;
    for (const ModeCase& c : factor_mode_cases()) cases.push_back(c);
    for (const ModeCase& c : noise_mode_cases()) cases.push_back(c);
    return cases;
  }();
  return with_factors;
}

}  // namespace dulmet_bench
