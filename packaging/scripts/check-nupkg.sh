#!/usr/bin/env bash
# Lists a .nupkg of Halvorn.QUARIX.NET.Utility and checks what it holds:
#  - both managed assemblies with their XML documentation for each framework (net10.0 and
#    netstandard2.0, the latter depending on System.Memory), the readme, the icon and the build check
#    of buildTransitive/<framework>/, nothing at the root of buildTransitive/ or build/ (which would
#    apply to every framework, and keep NuGet from refusing one that no lib/ folder serves);
#  - the native module and runtime library for exactly linux-x64, linux-arm64, win-x64 and
#    win-x86, each of its runtime identifier's machine type;
#  - each Linux library needs glibc 2.27 at most (the floor of .NET 10, stated in the README), no
#    version of libstdc++ (GLIBCXX_, CXXABI_), no library beyond glibc's, libgcc_s and the package's
#    own;
#  - each Windows library needs no DLL beyond Windows' own and the package's;
#  - each native library exports exactly the C interface its header declares;
#  - each assembly carries its PDB, whose sources link to the repository at the package's commit,
#    and no path of the machine that built it; the nuspec names that repository and commit.
#   packaging/scripts/check-nupkg.sh <package.nupkg>
set -euo pipefail
package=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
glibc_ceiling=2.27

problems=0
problem() {
  echo "check-nupkg: $*" >&2
  problems=$((problems + 1))
}

echo "--- contents of ${package##*/}"
unzip -l "$package"
entries=$(unzip -Z1 "$package")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$package" -d "$work"

require() {
  grep -qxF "$1" <<<"$entries" || problem "missing $1"
}
frameworks=(net10.0 netstandard2.0)
for framework in "${frameworks[@]}"; do
  for assembly in Halvorn.QUARIX.NET.Utility Halvorn.QUARIX.NET.Runtime; do
    require "lib/$framework/$assembly.dll"
    require "lib/$framework/$assembly.xml"
  done
  require "buildTransitive/$framework/Halvorn.QUARIX.NET.Utility.targets"
done
require README.md
require icon.png
at_root=$(grep -E '^(build|buildTransitive)/[^/]+$' <<<"$entries" || true)
[[ -z "$at_root" ]] || problem "files for every framework: $(paste -sd ' ' <<<"$at_root")"
served_frameworks=$(sed -nE 's#^lib/([^/]+)/.*#\1#p' <<<"$entries" | sort -u | paste -sd ' ')
[[ "$served_frameworks" == "${frameworks[*]}" ]] || problem "lib/ folders for: $served_frameworks"

# The C interface: the functions each header declares with its export macro.
declared() { # <macro> <header>...
  local macro=$1
  shift
  grep -hoE "^$macro [^(]*\(" "$@" | sed -E 's/.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)\($/\1/' | sort -u
}
declared QX_API "$root"/runtime/include/qclqcrrt79/*.h >"$work/qclqcrrt79.api"
# The module's interface is its entries and its view entries; it also exports its test hooks,
# whose header is not installed.
declared HVSMU_API "$root"/utility/include/hvsparseutil/HVSparseMatrix{Util,View}Abi.h \
  "$root"/utility/include/hvsparseutil/HVSparseMatrixUtilDiagnostics.h >"$work/HVSparseMatrixUtil.api"

# Exported functions against the interface: none missing, none more. A Linux library may also
# export data that belongs to one of those functions (the type information of a local class).
check_exports() { # <entry> <api file> <exported functions> [<other exported symbols>]
  local entry=$1 api=$2 functions=$3 others=${4:-}
  local extra missing
  extra=$(comm -13 "$api" <(sort -u <<<"$functions") | paste -sd ' ')
  missing=$(comm -23 "$api" <(sort -u <<<"$functions") | paste -sd ' ')
  [[ -z "$extra" ]] || problem "$entry exports functions outside its C interface: $extra"
  [[ -z "$missing" ]] || problem "$entry does not export $missing"
  local symbol
  for symbol in $others; do
    grep -qF -f "$api" <<<"$symbol" || problem "$entry exports $symbol, which belongs to no function of its C interface"
  done
}

check_elf() { # <entry> <api file>
  local entry=$1 api=$2 file=$work/$1
  local versions highest needed unexpected
  versions=$(objdump -T "$file" | grep -oE '\((GLIBC|GLIBCXX|CXXABI)_[0-9.]+\)' | tr -d '()' | sort -u -V)
  highest=$(sed -n 's/^GLIBC_//p' <<<"$versions" | sort -V | tail -n 1)
  echo "$entry: highest glibc symbol version GLIBC_$highest (ceiling GLIBC_$glibc_ceiling)"
  if [[ "$(printf '%s\n' "$highest" "$glibc_ceiling" | sort -V | tail -n 1)" != "$glibc_ceiling" ]]; then
    problem "$entry needs GLIBC_$highest, above the ceiling GLIBC_$glibc_ceiling:" \
      "$(objdump -T "$file" | grep -F "(GLIBC_$highest)" | awk '{print $NF}' | paste -sd ' ')"
  fi
  if grep -qE '^(GLIBCXX|CXXABI)_' <<<"$versions"; then
    problem "$entry needs libstdc++: $(grep -E '^(GLIBCXX|CXXABI)_' <<<"$versions" | paste -sd ' ')"
  fi
  needed=$(readelf -d "$file" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p')
  unexpected=$(grep -vxE 'libc\.so\.6|libm\.so\.6|libgcc_s\.so\.1|ld-linux-(x86-64|aarch64)\.so\.[12]|libqclqcrrt79\.so' <<<"$needed" || true)
  [[ -z "$unexpected" ]] || problem "$entry needs $(paste -sd ' ' <<<"$unexpected")"
  check_exports "$entry" "$api" \
    "$(nm -D --defined-only "$file" | awk '$2 == "T" {print $3}')" \
    "$(nm -D --defined-only "$file" | awk '$2 != "T" {print $3}')"
}

check_pe() { # <entry> <api file>
  local entry=$1 api=$2 file=$work/$1
  local imports unexpected
  # Windows' own DLLs and the package's runtime library only: no MinGW runtime DLL.
  imports=$(objdump -p "$file" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p')
  echo "$entry: imports $(paste -sd ' ' <<<"$imports")"
  unexpected=$(grep -vixE 'kernel32\.dll|msvcrt\.dll|ucrtbase\.dll|api-ms-win-[a-z0-9-]+\.dll|advapi32\.dll|user32\.dll|bcrypt\.dll|ntdll\.dll|qclqcrrt79\.dll' <<<"$imports" || true)
  [[ -z "$unexpected" ]] || problem "$entry needs $(paste -sd ' ' <<<"$unexpected")"
  # The export table of objdump -p: "[ordinal] name" rows after the name pointer table heading.
  check_exports "$entry" "$api" \
    "$(objdump -p "$file" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -nE 's/^\s*\[\s*[0-9]+\]\s+(\S+)$/\1/p')"
}

declare -A machine=(
  [linux-x64]="ELF 64-bit LSB shared object, x86-64,"
  [linux-arm64]="ELF 64-bit LSB shared object, ARM aarch64,"
  [win-x64]="PE32+ executable (DLL) * x86-64*, for MS Windows"
  [win-x86]="PE32 executable (DLL) * Intel 80386*, for MS Windows"
)
served=$(sed -nE 's#^runtimes/([^/]+)/native/.*#\1#p' <<<"$entries" | sort -u | paste -sd ' ')
[[ "$served" == "linux-arm64 linux-x64 win-x64 win-x86" ]] || problem "native folders for: $served"
for rid in linux-x64 linux-arm64 win-x64 win-x86; do
  for library in HVSparseMatrixUtil qclqcrrt79; do
    if [[ $rid == linux-* ]]; then name=lib$library.so; else name=$library.dll; fi
    entry=runtimes/$rid/native/$name
    require "$entry"
    [[ -f "$work/$entry" ]] || continue
    description=$(file -b "$work/$entry")
    echo "$entry: $description"
    # shellcheck disable=SC2053 # the machine description is a pattern
    [[ "$description" == ${machine[$rid]}* ]] || problem "$entry is not a shared library for $rid"
    if [[ $rid == linux-* ]]; then check_elf "$entry" "$work/$library.api"; else check_pe "$entry" "$work/$library.api"; fi
  done
done

# The nuspec's repository, and the source links and paths of the assemblies' embedded PDBs.
repository=$(sed -nE 's/.*<repository type="git" url="([^"]+)" commit="([0-9a-f]{40})".*/\1 \2/p' "$work"/*.nuspec)
if [[ -z "$repository" ]]; then
  problem "the nuspec names no git repository with a commit"
else
  read -r url commit <<<"$repository"
  echo "repository: $url at $commit"
  for dll in "$work"/lib/*/Halvorn.QUARIX.NET.Utility.dll "$work"/lib/*/Halvorn.QUARIX.NET.Runtime.dll; do
    [[ -f "$dll" ]] || continue
    python3 - "$dll" "$url" "$commit" "$root" <<'PY' || problem "${dll#"$work"/}: its PDB fails the checks above"
import re, sys, zlib

dll, url, commit, root = sys.argv[1:]
image = open(dll, "rb").read()
# An embedded portable PDB: "MPDB", its size (4 bytes), then the PDB deflated.
start = image.find(b"MPDB")
if start < 0:
    sys.exit(f"{dll}: no embedded PDB")
pdb = zlib.decompress(image[start + 8:], -15)
content = url.replace("https://github.com/", "https://raw.githubusercontent.com/")
expected = '{"documents":{"/_/*":"%s/%s/*"}}' % (content, commit)
link = re.search(rb'\{"documents":\{[^}]*\}\}', pdb)
if not link or link.group(0).decode() != expected:
    sys.exit(f"{dll}: source link {link and link.group(0).decode()}, expected {expected}")
for blob in (image, pdb):
    if root.encode() in blob:
        sys.exit(f"{dll}: holds the build path {root}")
print(f"{'/'.join(dll.split('/')[-3:])}: embedded PDB, sources at {content}/{commit}")
PY
  done
fi

# The netstandard2.0 assemblies take their spans from System.Memory; net10.0 needs nothing.
python3 - "$work"/*.nuspec <<'PY' || problem "the nuspec's dependency groups are not net10.0 with none and .NETStandard2.0 with System.Memory"
import re, sys
nuspec = open(sys.argv[1]).read()
groups = {m.group(1): re.findall(r'<dependency id="([^"]+)"', m.group(2) or "")
          for m in re.finditer(r'<group targetFramework="([^"]+)"\s*(?:/>|>(.*?)</group>)', nuspec, re.S)}
print(f"dependencies: {groups}")
sys.exit(0 if groups == {"net10.0": [], ".NETStandard2.0": ["System.Memory"]} else 1)
PY

if (( problems > 0 )); then
  echo "check-nupkg: $problems problem(s) in ${package##*/}" >&2
  exit 1
fi
echo "check-nupkg: ${package##*/} holds every assembly and native library, each as it should be"
