#!/usr/bin/env bash
# Builds the source package and installs it into a private library, both
# under OUT (default build-r/): the tree itself stays free of objects.
#   OUT/Dulmet_<version>.tar.gz   the package as shipped
#   OUT/lib/                      the library holding the installed package
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build-r}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

rm -f "$out"/Dulmet_*.tar.gz
(cd "$out" && MAKEFLAGS="-j$jobs" R CMD build --no-manual "$root")
tarball=$(ls "$out"/Dulmet_*.tar.gz)
if tar -tzf "$tarball" | grep -E '\.(o|so)$'; then
  echo "r_package: $tarball ships object files" >&2
  exit 1
fi

rm -rf "$out/lib"
mkdir -p "$out/lib"
MAKEFLAGS="-j$jobs" R CMD INSTALL --library="$out/lib" "$tarball"
echo "r_package: installed $(basename "$tarball") into $out/lib"
