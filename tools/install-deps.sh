#!/usr/bin/env bash
# Installs the Debian packages that bmp16 needs, and only those that are
# missing (apt-get update runs only then).
#
#   tools/install-deps.sh [GROUP...]
#
# Each group is a list in tools/deps/GROUP.txt, one package a line; with no
# group, every list that building and testing need (all but quality.txt,
# which only bench/quality uses).
set -euo pipefail
cd "$(dirname "$0")/.."

lists=()
if [ $# -eq 0 ]; then
  for list in tools/deps/*.txt; do [ "$list" = tools/deps/quality.txt ] || lists+=("$list"); done
else
  for group in "$@"; do lists+=("tools/deps/$group.txt"); done
fi

missing=()
while read -r p; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
