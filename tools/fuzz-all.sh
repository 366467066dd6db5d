#!/usr/bin/env bash
# Fuzz campaign over the app's reader targets, niced so the machine stays usable:
#   tools/fuzz-all.sh [executions per target, default 10000000] [target...]
# FUZZ_SECONDS caps the time per target. Prints the executions and seconds of each target; the
# corpus grows in build/fuzz-app/corpus/. Turn every crashing input into a regression test in the
# reader's own test before fixing it. trawlex's targets: tools/fuzz-trawlex.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10000000}"
shift || true
export FUZZ_RUNS="$runs" FUZZ_TARGETS="${*:-agent posture survey rewards}"
exec nice -n 19 bash tools/test.d/app-fuzz.sh
