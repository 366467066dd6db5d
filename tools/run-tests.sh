#!/usr/bin/env bash
# Builds everything and runs every test. Installs what it needs first.
# Usage: tools/run-tests.sh [ctest arguments...]   e.g. tools/run-tests.sh -L trawlex
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
# Precompiled headers are cacheable only with these.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
jobs="$(nproc)"

bash tools/check-format.sh
bash tools/check-docs.sh

# CI builds with warnings as errors (.ci/run sets OSTREL_WERROR=ON).
cmake --preset dev -DOSTREL_WERROR="${OSTREL_WERROR:-OFF}" >/dev/null
cmake --build --preset dev -j "$jobs"

# Extra suites (sanitizer builds, fuzz smoke runs) register themselves in tools/test.d/.
for extra in tools/test.d/*.sh; do
    [ -e "$extra" ] || continue
    echo "== $extra"
    bash "$extra"
done

ctest --preset dev -j "$jobs" "$@"
