// Fixed-width labels for the algorithm and measure codes. Each routine
// writes its full width of characters followed by a terminating NUL, so
// the caller's buffer holds width + 1 characters.
#pragma once
#include <string>

namespace dulmet {
inline constexpr int kAlgotypeWidth = 40;
inline constexpr int kMeasureWidth = 30;
inline constexpr int kCalculationWidth = 20;

std::string algotype_label(int algotype);
std::string measure_label(int measurecode);
std::string calculation_label(int measurecode);
}  // namespace dulmet

extern "C" {
void getalgotypestr(const int* algotype, char* text);
void getmeasurestr(const int* measurecode, char* text);
void getmeasurecalculationstr(const int* measurecode, char* text);
}
