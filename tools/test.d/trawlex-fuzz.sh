#!/usr/bin/env bash
# Short libFuzzer smoke run of every trawlex fuzz target (clang, ASan+UBSan).
# FUZZ_SECONDS sets the time per target (default 5). Longer runs: tools/fuzz-trawlex.sh.
# Exits non-zero when a target finds a crash; the input is left in build/fuzz-trawlex/crashes/.
set -euo pipefail
cd "$(dirname "$0")/../.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
seconds="${FUZZ_SECONDS:-5}"
dir=build/fuzz-trawlex
flags="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DOSTREL_BUILD_APP=OFF -DOSTREL_BUILD_TESTS=OFF \
    -DOSTREL_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
targets=(request sniff zip pe)
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/#/trawlex_fuzz_}"

mkdir -p "$dir/crashes"
for target in "${targets[@]}"; do
    corpus="$dir/corpus/$target"
    mkdir -p "$corpus"
    echo "fuzz $target for ${seconds}s"
    "$dir/bin/trawlex_fuzz_$target" -max_total_time="$seconds" -print_final_stats=0 \
        -artifact_prefix="$dir/crashes/$target-" "$corpus" "trawlex/fuzz/seeds/$target" 2>"$dir/$target.log" || {
        tail -40 "$dir/$target.log" >&2
        echo "trawlex fuzz: $target failed; crashing input in $dir/crashes/" >&2
        exit 1
    }
done
