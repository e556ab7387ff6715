#!/usr/bin/env bash
# Builds the libFuzzer target over mainfunction with clang, ASan and UBSan
# into build-fuzz/ and runs it for SECONDS (default 60) from the committed
# seeds in tests/fuzz/corpus; new inputs go to build-fuzz/corpus, which
# later runs start from as well. A finding is written to build-fuzz/ as
# crash-*, timeout-* or oom-* and the run fails; rerun one with
#   build-fuzz/dulmet_fuzz build-fuzz/crash-...
# (DULMET_FUZZ_PRINT=1 prints the request it builds). FUZZ_JOBS=N runs N
# fuzzing processes side by side, each for SECONDS, logs in build-fuzz/fuzz-*.log.
#   tools/fuzz.sh [SECONDS]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
fuzz_jobs=${FUZZ_JOBS:-1}
out="$root/build-fuzz"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6
mkdir -p "$out/corpus"
if ! CXX=clang++ cmake -S "$root" -B "$out" -DDULMET_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >"$out/configure.log" 2>&1; then
  tail -30 "$out/configure.log"
  exit 1
fi
if ! cmake --build "$out" -j"$jobs" --target dulmet_fuzz >"$out/build.log" 2>&1; then
  grep -E 'error' "$out/build.log" | head -30
  exit 1
fi
echo "fuzz: running build-fuzz/dulmet_fuzz for ${seconds} s in $fuzz_jobs process(es)"
parallel=()
[ "$fuzz_jobs" -gt 1 ] && parallel=(-jobs="$fuzz_jobs" -workers="$fuzz_jobs")
rm -f "$out"/fuzz-*.log
cd "$out" &&
  ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:detect_leaks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  ./dulmet_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -malloc_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$out/" "${parallel[@]}" "$out/corpus" \
    "$root/tests/fuzz/corpus" >"$out/fuzz.log" 2>&1
status=$?
logs=("$out/fuzz.log")
[ "$fuzz_jobs" -gt 1 ] && logs=("$out"/fuzz-*.log)
# A job that stops early (a finding, a timeout) ends without running its time out.
for log in "${logs[@]}"; do
  [ "$fuzz_jobs" -gt 1 ] && echo "-- ${log##*/}"
  grep -E '^(stat::number_of_executed_units|stat::slowest_unit_time_sec|Done )|SUMMARY|ERROR|differ|rejection|undocumented|changed' "$log" | head -20
  if ! grep -q '^Done ' "$log"; then
    status=1
    tail -60 "$log"
  fi
done
[ "$status" -eq 0 ] || [ "$fuzz_jobs" -gt 1 ] || tail -60 "$out/fuzz.log"
exit "$status"
