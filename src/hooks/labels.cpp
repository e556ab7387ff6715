/*
 * Turns algorithm and measure codes into space-padded text of fixed width. Each label function
 * picks a text from the bits of its code and pads it, and the C entry points copy the result with
 * a closing NUL into the caller's buffer. No state is kept between calls.
 */
#include "hooks/labels.h"

#include <cstring>

#include "search/algotype.h"

namespace dulmet {
namespace {
// Longer text would be cut to the width; the two classification labels fill their 30 characters
// exactly.
std::string padded(const char* text, int width) {
  std::string s(text);
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}
void write_label(const std::string& label, char* out) {
  std::memcpy(out, label.data(), label.size());
  out[label.size()] = '\0';
}
}  // namespace

// Each applicable step replaces the whole text, so the last one wins.
std::string algotype_label(int algotype) {
  // A sorted tree search therefore reads "h + tree,", and "sorted" survives only when the search
  // type matches no case below.
  const char* text = "";
  if (algotype & kLookaheadBit) text = "lookahead heuristic";
  if (algotype & kSortedBit) text = "sorted";
  if (algotype & kEveryLimitBit) text = "all trees,";
  switch (search_type(algotype)) {
    case kTypeRisk: text = "h only,"; break;
    case kTypeTree: text = "h + tree,"; break;
    case kTypeBranchAndBound: text = "h (branch and bound),"; break;
    default: break;
  }
  return padded(text, kAlgotypeWidth);
}

std::string measure_label(int measurecode) {
  // The low seven bits choose the measure: 129 gives 1, the misclassification label, while bit 128
  // is left to calculation_label.
  switch (measurecode & 127) {
    case 0: return padded(" Regression: SS", kMeasureWidth);
    case 1: return padded(" Classification:misclass.rate ", kMeasureWidth);
    case 2: return padded(" Classification:risk function ", kMeasureWidth);
    default: return padded("", kMeasureWidth);
  }
}

std::string calculation_label(int measurecode) {
  return padded((measurecode & 128) ? " MATLAB CALLBACK" : " DIRECT", kCalculationWidth);
}
}  // namespace dulmet

extern "C" {
void getalgotypestr(const int* algotype, char* text) {
  dulmet::write_label(dulmet::algotype_label(*algotype), text);
}
void getmeasurestr(const int* measurecode, char* text) {
  dulmet::write_label(dulmet::measure_label(*measurecode), text);
}
void getmeasurecalculationstr(const int* measurecode, char* text) {
  dulmet::write_label(dulmet::calculation_label(*measurecode), text);
}
}
