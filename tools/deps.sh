#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the demo and the
# benchmarks need. Quick when everything is already there; runs without a
# terminal or standard input.
set -euo pipefail

packages=(
  r-base-dev        # R, its headers and R CMD INSTALL/check
  r-cran-tinytest   # R-level tests
  r-cran-rpart      # reference trees for comparisons
  r-cran-partykit
  r-cran-cli        # the progress bar (a plain line without it)
  r-cran-knitr r-cran-markdown  # the vignette
  cmake g++ make    # the C++ build and ctest
  binutils          # nm, for the check of the exported symbols
  googletest libgtest-dev
  rsync
  clang libclang-rt-14-dev  # the fuzz target (libFuzzer, ASan, UBSan)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "deps: all installed"
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    sudo=(sudo -n)
  else
    echo "deps: missing ${missing[*]}; run as root to install them" >&2
    exit 1
  fi
fi

echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-y -q --no-install-recommends -o DPkg::Lock::Timeout=300)
"${sudo[@]}" apt-get update -q </dev/null
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install "${apt_opts[@]}" "${missing[@]}" </dev/null
