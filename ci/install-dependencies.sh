#!/usr/bin/env bash
# Installs what the named sets need: ci/install-dependencies.sh <set>...
#
# Each set is ci/deps/<set>.txt, one entry a line:
#
#   package [probe...] [-- how to get it]
#
# package is a Debian package, or '-' for a tool that no Debian package
# provides here. A probe is what the package provides, checked where dpkg and
# apt-get are missing and for the '-' entries everywhere:
#
#   name            a command on the PATH
#   <header>        a header the C++ compiler ($CXX, else c++) finds
#   tool:<header>   a header that compiler finds
#   tool:lib.so     a library file that compiler finds (also .a)
#   tool:module     a module that interpreter imports (python3:scipy)
#
# On Debian the missing packages are installed with apt-get (as root, or through
# sudo); the package lists are refreshed only when an install needs it. Off
# Debian nothing is installed: the missing probes are listed with the package
# that provides them on Debian. Prints nothing when nothing is missing; exits
# non-zero when something is still missing.
set -euo pipefail
deps=$(cd "$(dirname "$0")" && pwd)/deps

(( $# > 0 )) || { echo "usage: $0 <set>... (sets: $(cd "$deps" && ls *.txt | sed 's/\.txt$//' | xargs))" >&2; exit 2; }

packages=()   # Debian packages of the sets
entries=()    # "package, probes and how to get it, split by \x1f", one per line of the sets
for set in "$@"; do
  file=$deps/$set.txt
  [[ -f $file ]] || { echo "$0: no set '$set' (sets: $(cd "$deps" && ls *.txt | sed 's/\.txt$//' | xargs))" >&2; exit 2; }
  while IFS= read -r line || [[ -n $line ]]; do
    [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
    hint=
    if [[ $line == *' -- '* ]]; then hint=${line#* -- }; line=${line%% -- *}; fi
    read -r package probes <<<"$line"
    entries+=("$package"$'\x1f'"$probes"$'\x1f'"$hint")
    [[ $package == - ]] || packages+=("$package")
  done <"$file"
done

# True when the probe finds what it names.
probe() {
  local p=$1 tool
  case $p in
    '<'*'>') tool=${CXX:-c++}; p=${p#<}; p=${p%>}
             echo "#include <$p>" | "$tool" -E -x c++ - >/dev/null 2>&1 ;;
    *:'<'*'>') tool=${p%%:*}; p=${p#*:<}; p=${p%>}
             echo "#include <$p>" | "$tool" -E -x c++ - >/dev/null 2>&1 ;;
    *:*.so | *:*.a) tool=${p%%:*}; p=${p#*:}
             [[ $("$tool" -print-file-name="$p" 2>/dev/null) == /* ]] ;;
    *:*)     tool=${p%%:*}; p=${p#*:}
             "$tool" -c "import $p" >/dev/null 2>&1 ;;
    *)       command -v "$p" >/dev/null 2>&1 ;;
  esac
}

# What the probe names, for a person.
describe() {
  local p=$1
  case $p in
    '<'*'>') echo "header $p" ;;
    *:'<'*'>') echo "header ${p#*:} (for ${p%%:*})" ;;
    *:*.so | *:*.a) echo "library ${p#*:} (for ${p%%:*})" ;;
    *:*) echo "module ${p#*:} (for ${p%%:*})" ;;
    *) echo "command $p" ;;
  esac
}

# Lists the entries with a probe that fails; "debian" checks only the '-' entries.
missing_tools() {
  local mode=$1 entry package probes hint p
  for entry in "${entries[@]}"; do
    IFS=$'\x1f' read -r package probes hint <<<"$entry"
    [[ $mode == debian && $package != - ]] && continue
    for p in $probes; do
      probe "$p" && continue
      if [[ $package == - ]]; then
        echo "  $(describe "$p"): ${hint:-not found}"
      else
        echo "  $(describe "$p"): Debian's package $package provides it${hint:+ ($hint)}; install your system's equivalent"
      fi
    done
  done
}

if command -v dpkg-query >/dev/null && command -v apt-get >/dev/null; then
  missing=()
  if (( ${#packages[@]} > 0 )); then
    declare -A installed=()
    while read -r name status; do
      # Installed, held or not; a package of another architecture counts under its name with the suffix.
      [[ ${status:1:1} == i ]] && installed[$name]=1 && installed[${name%%:*}]=1
    done < <(dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
    for package in "${packages[@]}"; do
      [[ -n ${installed[$package]-} || " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
    done
  fi
  if (( ${#missing[@]} > 0 )); then
    as_root=()
    if (( $(id -u) != 0 )); then
      command -v sudo >/dev/null || { echo "$0: to install ${missing[*]}, run as root or install sudo" >&2; exit 1; }
      as_root=(sudo)
    fi
    echo "install-dependencies: installing ${missing[*]}"
    # A package of another architecture (name:arch) needs that architecture enabled, and lists that know it.
    refresh=0
    for package in "${missing[@]}"; do
      [[ $package == *:* ]] || continue
      arch=${package##*:}
      if [[ $arch != "$(dpkg --print-architecture)" ]] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        "${as_root[@]}" dpkg --add-architecture "$arch"
        refresh=1
      fi
    done
    (( refresh )) && "${as_root[@]}" apt-get update -qq
    install=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}")
    log=$(mktemp)
    # With the lists as they are first; refreshed only if that fails (no lists yet, or stale ones).
    if ! "${install[@]}" >"$log" 2>&1; then
      "${as_root[@]}" apt-get update -qq
      "${install[@]}" >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; exit 1; }
    fi
    rm -f "$log"
  fi
  report=$(missing_tools debian)
else
  report=$(missing_tools all)
fi

if [[ -n $report ]]; then
  echo "install-dependencies: missing for $*:" >&2
  echo "$report" >&2
  exit 1
fi
