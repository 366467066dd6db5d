#!/usr/bin/env bash
# The main job: builds and opens the app.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target ostrel_app

exec ./build/dev/bin/ostrel_app "$@"
