#!/usr/bin/env bash
# Every test of the project, in order:
#   1. the C++ tests (build/, ctest)
#   2. the same tests built with AddressSanitizer and UBSan (build-asan/)
#   3. the tests that run threads or hooks, built with ThreadSanitizer
#      (build-tsan/)
#   4. the R-level tests, through R, against the package installed into a
#      private library (build-r/lib), with .Fortran bounds checking on
#   5. the symbols the installed library (and the CMake shared build, when
#      built) exports: the names of src/exports.txt, no C++ symbol
#   6. R CMD check of the built tarball, offline, judged by its Status line
#   7. the fuzz target over mainfunction for about a minute (FUZZ_SECONDS)
# and closes with one line "N passed, N failed" summing them all (each
# library's symbol check, the R CMD check and the fuzz run count as one test
# each). Exits non-zero when anything failed.
# Steps can be picked: tools/test_all.sh cpp asan tsan r exports check fuzz
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
# CI may start with no locale; R then checks in ASCII.
export LANG=${LANG:-C.UTF-8}
steps=("$@")
[ "${#steps[@]}" -gt 0 ] || steps=(cpp asan tsan r exports check fuzz)

passed=0
failed=0
summary=()

note() { summary+=("$1"); }
fail_step() {  # a step that could not run counts as one failed test
  failed=$((failed + 1))
  note "$1: FAILED ($2)"
}

# ctest's closing line reads "NN% tests passed, F tests failed out of T".
ctest_counts() {
  local log=$1 line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  [ -n "$line" ] || return 1
  bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  [ "$total" -gt 0 ] || return 1
  echo "$((total - bad)) $bad"
}

cpp_step() {
  local name=$1 dir=$2
  shift 2
  local log="$dir/ctest.log"
  echo "== $name: configure and build in $dir"
  mkdir -p "$dir"
  if ! cmake -S "$root" -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
    tail -40 "$dir/configure.log"
    fail_step "$name" "configure"
    return
  fi
  if ! cmake --build "$dir" -j"$jobs" >"$dir/build.log" 2>&1; then
    grep -E 'error|Error' "$dir/build.log" | head -40
    tail -20 "$dir/build.log"
    fail_step "$name" "build"
    return
  fi
  echo "== $name: ctest"
  (cd "$dir" && ctest -j"$jobs" --output-on-failure --timeout 300 ${ctest_only:+-R "$ctest_only"}) 2>&1 | tee "$log" |
    grep -vE '^ *(Start +[0-9]+: |[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed )' || true
  local counts
  if ! counts=$(ctest_counts "$log"); then
    fail_step "$name" "ctest ran no test"
    return
  fi
  read -r p f <<<"$counts"
  passed=$((passed + p))
  failed=$((failed + f))
  note "$name: $p passed, $f failed"
}

step_cpp() { cpp_step "C++ tests" "$root/build" -DDULMET_SANITIZE=OFF; }

step_asan() {
  # Leaks count as failures; UBSan stops at the first finding.
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    cpp_step "C++ tests (ASan+UBSan)" "$root/build-asan" -DDULMET_SANITIZE=ON
}

# The tests where more than one thread runs or the hooks are called.
step_tsan() {
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} \
  ctest_only='Threads|Hooks|Polls|SearchAbort|CounterFreeWeights|Timer' \
    cpp_step "C++ tests (TSan)" "$root/build-tsan" -DDULMET_THREAD_SANITIZE=ON
}

r_installed=0
install_package() {
  [ "$r_installed" -eq 1 ] && return 0
  echo "== R package: build and install into build-r/lib"
  mkdir -p "$root/build-r"
  if ! bash "$root/tools/r_package.sh" "$root/build-r" >"$root/build-r/package.log" 2>&1; then
    tail -40 "$root/build-r/package.log"
    return 1
  fi
  r_installed=1
}

step_r() {
  if ! install_package; then
    fail_step "R tests" "package did not build or install"
    return
  fi
  echo "== R tests: tests/R"
  local counts="$root/build-r/r-test-counts"
  rm -f "$counts"
  R_LIBS="$root/build-r/lib" R_C_BOUNDS_CHECK=yes \
    Rscript "$root/tools/run_r_tests.R" "$root/tests/R" "$counts" </dev/null
  if [ ! -s "$counts" ]; then
    fail_step "R tests" "runner did not finish"
    return
  fi
  read -r p f <"$counts"
  if [ $((p + f)) -eq 0 ]; then
    fail_step "R tests" "no expectation ran"
    return
  fi
  passed=$((passed + p))
  failed=$((failed + f))
  note "R tests: $p passed, $f failed"
}

# The defined dynamic symbols of a library against the names it should
# export: those of src/exports.txt and the extra names given.
check_exports() {
  local name=$1 lib=$2 got want bad=""
  shift 2
  got=$(nm -D --defined-only "$lib" | awk 'NF >= 3 { print $3 }' | sort)
  want=$({ sed -e 's/#.*//' "$root/src/exports.txt" | awk 'NF { print $1 }'; [ $# -eq 0 ] || printf '%s\n' "$@"; } | sort)
  if [ -z "$got" ]; then
    bad="no symbol read"
  elif grep -q '^_Z' <<<"$got"; then
    bad="exports C++ symbols: $(grep '^_Z' <<<"$got" | head -3 | tr '\n' ' ')"
  elif ! diff <(echo "$want") <(echo "$got") >"$root/build-r/exports.diff"; then
    bad="exports differ from src/exports.txt: $(grep -E '^[<>]' "$root/build-r/exports.diff" | head -5 | tr '\n' ' ')"
  fi
  for required in mainfunction nn "$@"; do
    grep -qx "$required" <<<"$got" || bad="${bad:+$bad; }does not export $required"
  done
  if [ -n "$bad" ]; then
    echo "-- $name: $bad"
    failed=$((failed + 1))
    note "$name: FAILED"
  else
    passed=$((passed + 1))
    note "$name: exports $(wc -l <<<"$got") names, all listed"
  fi
}

step_exports() {
  if ! install_package; then
    fail_step "Exported symbols" "package did not build or install"
    return
  fi
  echo "== Exported symbols"
  check_exports "Exported symbols of Dulmet.so" "$root/build-r/lib/Dulmet/libs/Dulmet.so" R_init_Dulmet
  if [ -f "$root/build/libdulmet.so" ]; then
    check_exports "Exported symbols of the CMake shared build" "$root/build/libdulmet.so"
  fi
}

step_check() {
  if ! install_package; then
    fail_step "R CMD check" "package did not build"
    return
  fi
  echo "== R CMD check (offline)"
  local out="$root/build-r/check" repo="$root/build-r/empty-repo"
  rm -rf "$out"
  mkdir -p "$out" "$repo/src/contrib"
  : >"$repo/src/contrib/PACKAGES"
  local tarball
  tarball=$(ls "$root"/build-r/Dulmet_*.tar.gz)
  (
    cd "$out" &&
      DULMET_EMPTY_REPO="$repo" \
      R_PROFILE="$root/tools/check_profile/Rprofile" \
      R_PROFILE_USER="$root/tools/check_profile/Rprofile" \
      _R_CHECK_FORCE_SUGGESTS_=false \
      _R_CHECK_CRAN_INCOMING_REMOTE_=false \
      _R_CHECK_SYSTEM_CLOCK_=0 \
      _R_SHLIB_STRIP_=true R_STRIP_SHARED_LIB="strip --strip-debug" \
      R_C_BOUNDS_CHECK=yes \
      MAKEFLAGS="-j$jobs" \
      R CMD check --no-manual -o "$out" "$tarball" </dev/null
  ) >"$out.log" 2>&1
  local log="$out/Dulmet.Rcheck/00check.log" status
  status=$(grep -E '^Status:' "$log" 2>/dev/null | tail -1)
  if [ -n "$status" ] && ! grep -qE 'WARNING|ERROR' <<<"$status"; then
    grep -E '(NOTE|WARNING|ERROR)$' "$log" || true
    passed=$((passed + 1))
    note "R CMD check: ${status#Status: }"
  else
    echo "-- R CMD check log (tail):"
    tail -60 "$out.log"
    for f in "$out"/Dulmet.Rcheck/tests/*.Rout.fail; do
      [ -f "$f" ] && { echo "-- $f (tail):"; tail -40 "$f"; }
    done
    failed=$((failed + 1))
    note "R CMD check: FAILED (${status:-no Status line})"
  fi
}

step_fuzz() {
  echo "== fuzz: mainfunction for ${FUZZ_SECONDS:-60} s"
  if bash "$root/tools/fuzz.sh" "${FUZZ_SECONDS:-60}"; then
    passed=$((passed + 1))
    note "fuzz: passed (${FUZZ_SECONDS:-60} s)"
  else
    failed=$((failed + 1))
    note "fuzz: FAILED (see build-fuzz/fuzz.log)"
  fi
}

for s in "${steps[@]}"; do
  case $s in
    cpp) step_cpp ;;
    asan) step_asan ;;
    tsan) step_tsan ;;
    r) step_r ;;
    exports) step_exports ;;
    check) step_check ;;
    fuzz) step_fuzz ;;
    *) echo "unknown step: $s" >&2; exit 2 ;;
  esac
done

echo
echo "== Summary"
printf '  %s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
