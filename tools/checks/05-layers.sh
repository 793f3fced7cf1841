#!/usr/bin/env bash
# The folders depend on each other one way only (tools/check_layers.sh);
# first on a small tree with one break of each rule, which must fail.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{render,palette,base,apps,screen}
echo '#include "driver/program.h"' >"$scratch/render/a.cc"
echo '#include <SDL2/SDL.h>' >"$scratch/palette/b.h"
echo '#include <png.h>' >"$scratch/base/c.cc"
echo '#include <SDL.h>' >"$scratch/screen/sdl_ok.cc"
echo '#include <png.h>' >"$scratch/apps/ok.cc"
if out=$(tools/check_layers.sh "$scratch"); then
  echo "05-layers: check_layers.sh passed a tree that breaks every rule" >&2
  exit 1
fi
for broken in render/a.cc palette/b.h base/c.cc; do
  grep -q "$broken" <<<"$out" || { echo "05-layers: check_layers.sh did not name $broken" >&2; exit 1; }
done
if grep -q -e sdl_ok -e ok.cc <<<"$out"; then
  echo "05-layers: check_layers.sh refused an include that is allowed" >&2
  exit 1
fi
tools/check_layers.sh
