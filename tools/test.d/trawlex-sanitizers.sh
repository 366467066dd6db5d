#!/usr/bin/env bash
# trawlex tests under ASan+UBSan and under TSan, in trawlex-only builds (no Qt).
# Same flags as the asan/tsan presets. Exits non-zero when a build or a test fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
jobs="$(nproc)"

run_suite() {
    local name="$1" flags="$2" linker="$3"
    local dir="build/${name}-trawlex"
    cmake -S . -B "$dir" -G Ninja -DOSTREL_BUILD_APP=OFF -DCMAKE_BUILD_TYPE=Debug \
        "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$linker" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" -L trawlex --output-on-failure -j "$jobs"
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
run_suite asan "-O1 -g -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
    "-fsanitize=address,undefined"

export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
run_suite tsan "-O1 -g -fsanitize=thread" "-fsanitize=thread"
