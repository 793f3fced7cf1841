#!/usr/bin/env bash
# Checks that the folders depend on each other one way only:
#   - nothing under bitmap/, palette/ or render/ includes driver/ (the
#     stages get their inputs from the driver, never the other way round);
#   - driver/best/ (the best palette and its drawing, one piece of work)
#     includes nothing else of driver/: it takes a picture in memory and
#     gives a drawing, and the rest of driver/ calls it;
#   - only screen/sdl_* and apps/ include SDL;
#   - only apps/ includes libpng (and tests/, whose end-to-end tests read
#     the PNG files the program writes).
# Prints every include that breaks a rule and exits 1; exits 0 when none does.
#
#   tools/check_layers.sh [ROOT]   (default: the repository this script is in)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

sources() { find "$@" -type f \( -name '*.h' -o -name '*.cc' -o -name '*.cpp' \) 2>/dev/null | sort; }
# includes FILE...: every #include line as FILE:LINE:TEXT
includes() { [ $# -eq 0 ] || grep -Hn '^[[:space:]]*#[[:space:]]*include' "$@" || true; }

broken=0
report() {  # report RULE LINES
  [ -z "$2" ] && return
  echo "$1:"
  echo "$2" | sed 's/^/  /'
  broken=1
}

mapfile -t stages < <(sources bitmap palette render)
report "bitmap/, palette/ and render/ must not include driver/" \
  "$(includes "${stages[@]}" | grep -E '#[[:space:]]*include[[:space:]]*[<"]driver/' || true)"

mapfile -t best < <(sources driver/best)
report "driver/best/ must not include the rest of driver/" \
  "$(includes "${best[@]}" | grep -E '#[[:space:]]*include[[:space:]]*[<"]driver/' | grep -v -E '[<"]driver/best/' || true)"

mapfile -t all < <(sources . | grep -v -E '^\./(build[^/]*|\.git)/' | sed 's|^\./||')
not_sdl=()
not_png=()
for f in "${all[@]}"; do
  case $f in apps/*) continue ;; esac
  case $f in screen/sdl_*) ;; *) not_sdl+=("$f") ;; esac
  case $f in tests/*) ;; *) not_png+=("$f") ;; esac
done
report "only screen/sdl_* and apps/ may include SDL" \
  "$(includes "${not_sdl[@]}" | grep -E '#[[:space:]]*include[[:space:]]*[<"](SDL2?/|SDL[_.])' || true)"
report "only apps/ may include libpng" \
  "$(includes "${not_png[@]}" | grep -E '#[[:space:]]*include[[:space:]]*[<"](png\.h|pngconf\.h|libpng)' || true)"

[ "$broken" -eq 0 ] && echo "check_layers: ${#all[@]} files, every include points the right way"
exit "$broken"
