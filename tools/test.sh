#!/usr/bin/env bash
# Installs what is missing, then runs every check of the project: each is a
# script in tools/checks/ (a build and its tests, the fuzzer, ...), run in
# the order of their names. A failed check does not stop the others. The
# last line says how it went: "N passed, M failed", counting every ctest test
# and every other check as one.
#
#   tools/test.sh [PATTERN]   run only the checks whose names contain PATTERN
set -uo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh || { echo "tools/test.sh: could not install the packages the tests need" >&2; exit 1; }

results=$(mktemp)
trap 'rm -f "$results"' EXIT
export BMP16_RESULTS=$results
failed_checks=()
for check in tools/checks/[0-9]*.sh; do
  name=$(basename "$check" .sh)
  [ -n "${1:-}" ] && [[ "$name" != *"$1"* ]] && continue
  echo "=== $name"
  before=$(wc -l <"$results")
  start=$SECONDS
  bash "$check"
  status=$?
  counted=$(($(wc -l <"$results") - before))
  if [ "$status" -eq 77 ]; then
    echo "skipped $name" >>"$results"
    echo "=== $name: skipped ($((SECONDS - start)) s)"
    continue
  fi
  if [ "$status" -ne 0 ]; then
    failed_checks+=("$name")
    # A check that failed outside its tests (a build error, a failed step
    # after them) still counts as a failure.
    tests_failed=$(tail -n "$counted" "$results" | awk '{ s += $3 } END { print s + 0 }')
    [ "$counted" -eq 0 ] || [ "$tests_failed" -eq 0 ] && echo "check 0 1" >>"$results"
    echo "=== $name: FAILED ($((SECONDS - start)) s)"
  else
    [ "$counted" -eq 0 ] && echo "check 1 0" >>"$results"
    echo "=== $name: passed ($((SECONDS - start)) s)"
  fi
done

passed=$(awk '$1 != "skipped" { s += $2 } END { print s + 0 }' "$results")
failed=$(awk '$1 != "skipped" { s += $3 } END { print s + 0 }' "$results")
skipped=$(grep -c '^skipped' "$results")
[ ${#failed_checks[@]} -gt 0 ] && echo "failed checks: ${failed_checks[*]}"
if [ "$skipped" -gt 0 ]; then
  echo "$passed passed, $failed failed, $skipped skipped"
else
  echo "$passed passed, $failed failed"
fi
[ ${#failed_checks[@]} -eq 0 ] && [ "$failed" -eq 0 ]
