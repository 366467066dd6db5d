#!/usr/bin/env bash
# Short libFuzzer smoke run of every app reader fuzz target (clang, ASan+UBSan, leak checks on).
# FUZZ_SECONDS sets the time per target (default 5); FUZZ_RUNS, when set, runs that many inputs
# per target (and FUZZ_SECONDS, when also set, caps each run's time). FUZZ_TARGETS picks targets.
# Campaigns: tools/fuzz-all.sh.
# Exits non-zero when a target finds a crash or a leak; the input is left in build/fuzz-app/crashes/.
set -euo pipefail
cd "$(dirname "$0")/../.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
seconds="${FUZZ_SECONDS:-5}"
dir=build/fuzz-app
# clang 14's `function` check flags the indirect calls that resume coroutine frames and Qt's
# uninstrumented callbacks (no type signature to compare), so it only gives false alarms here.
flags="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-sanitize=function"

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DOSTREL_BUILD_TESTS=OFF -DOSTREL_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
read -ra targets <<<"${FUZZ_TARGETS:-agent posture survey rewards}"
cmake --build "$dir" -j "${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]/#/ostrel_fuzz_}"

limit=()
if [ -n "${FUZZ_RUNS:-}" ]; then
    limit+=(-runs="$FUZZ_RUNS")
fi
if [ -z "${FUZZ_RUNS:-}" ] || [ -n "${FUZZ_SECONDS:-}" ]; then
    limit+=(-max_total_time="$seconds")
fi
mkdir -p "$dir/crashes"
for target in "${targets[@]}"; do
    corpus="$dir/corpus/$target"
    mkdir -p "$corpus"
    echo "fuzz $target (${limit[*]})"
    start=$(date +%s)
    "$dir/bin/ostrel_fuzz_$target" "${limit[@]}" -print_final_stats=1 \
        -artifact_prefix="$dir/crashes/$target-" "$corpus" "ostrel_core/fuzz/seeds/$target" \
        2>"$dir/$target.log" || {
        tail -40 "$dir/$target.log" >&2
        echo "app fuzz: $target failed; the input is in $dir/crashes/" >&2
        exit 1
    }
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$target.log")
    echo "  $target: ${runs:-?} executions in $(($(date +%s) - start)) s"
done
