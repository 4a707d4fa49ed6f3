#!/usr/bin/env bash
# Lists a .nupkg of Halvorn.QUARIX.NET.Utility and checks its contents: both managed assemblies
# with their XML documentation, both native libraries for linux-x64 and linux-arm64, each an ELF
# shared object of its RID's machine, and the readme.
#   packaging/scripts/check-nupkg.sh <package.nupkg>
set -euo pipefail
package=$1

echo "--- contents of ${package##*/}"
unzip -l "$package"

entries=$(unzip -Z1 "$package")
missing=0
require() {
  if ! grep -qxF "$1" <<<"$entries"; then
    echo "check-nupkg: missing $1" >&2
    missing=$((missing + 1))
  fi
}

for assembly in Halvorn.QUARIX.NET.Utility Halvorn.QUARIX.NET.Runtime; do
  require "lib/net10.0/$assembly.dll"
  require "lib/net10.0/$assembly.xml"
done
require README.md

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A machine=([linux-x64]="x86-64" [linux-arm64]="ARM aarch64")
for rid in linux-x64 linux-arm64; do
  for library in libHVSparseMatrixUtil.so libqclqcrrt79.so; do
    entry="runtimes/$rid/native/$library"
    require "$entry"
    grep -qxF "$entry" <<<"$entries" || continue
    unzip -q -o "$package" "$entry" -d "$work"
    description=$(file -b "$work/$entry")
    echo "$entry: $description"
    if [[ "$description" != "ELF 64-bit LSB shared object, ${machine[$rid]},"* ]]; then
      echo "check-nupkg: $entry is not an ELF shared object for ${machine[$rid]}" >&2
      missing=$((missing + 1))
    fi
  done
done

if (( missing > 0 )); then
  echo "check-nupkg: $missing problem(s) in ${package##*/}" >&2
  exit 1
fi
echo "check-nupkg: ${package##*/} holds every assembly and native library"
