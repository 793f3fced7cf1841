#!/usr/bin/env bash
# Half a minute of fuzzing bmp16-convert's conversion of one file on two
# workers: each output must exist exactly when the file is converted, be
# whole, and leave no temporary file. Fails on any finding.
set -euo pipefail
tools/fuzz.sh 30 2 convert
