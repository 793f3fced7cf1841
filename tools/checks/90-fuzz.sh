#!/usr/bin/env bash
# About two minutes of fuzzing whole runs; fails on any finding.
set -euo pipefail
tools/fuzz.sh 120
