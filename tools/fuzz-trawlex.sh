#!/usr/bin/env bash
# Longer fuzz runs of the trawlex targets: tools/fuzz-trawlex.sh [seconds per target, default 600].
# Turn every crashing input into a regression test before fixing it.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_SECONDS="${1:-600}" exec bash tools/test.d/trawlex-fuzz.sh
