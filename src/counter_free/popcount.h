// The one place that asks the processor which instructions it has: bit
// counts, and wider integer registers for the counting scans. Kernels
// compiled for them carry the matching target attribute and run only where
// the matching check holds; elsewhere the portable code serves.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__)
#define DULMET_X86_FEATURES 1
#define DULMET_POPCOUNT_TARGET __attribute__((target("popcnt")))
#define DULMET_WIDE_POPCOUNT_TARGET __attribute__((target("avx512f,avx512vl,avx512vpopcntdq")))
#define DULMET_WIDE_SCAN_TARGET __attribute__((target("avx2")))
#else
#define DULMET_POPCOUNT_TARGET
#define DULMET_WIDE_POPCOUNT_TARGET
#define DULMET_WIDE_SCAN_TARGET
#endif

namespace dulmet {
namespace counter_free {

// A 64-bit popcount instruction.
inline bool popcount_in_hardware() {
#ifdef DULMET_X86_FEATURES
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

// Popcounts of eight 64-bit lanes at once.
inline bool wide_popcount_in_hardware() {
#ifdef DULMET_X86_FEATURES
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512vpopcntdq");
#else
  return false;
#endif
}

// Eight 32-bit integer lanes, for scans over predictors.
inline bool wide_scan_in_hardware() {
#ifdef DULMET_X86_FEATURES
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace counter_free
}  // namespace dulmet
