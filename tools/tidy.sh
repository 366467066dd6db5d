#!/usr/bin/env bash
# clang-tidy over the C++ files changed since the branch left main (or the files given), with the
# floor in .clang-tidy. Uses the dev build's compile commands without GCC's precompiled headers,
# which clang cannot read.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TIDY_BUILD_DIR:-build/dev}
[[ -f $build/compile_commands.json ]] || { echo "tidy: configure $build first (cmake --preset dev)" >&2; exit 2; }
db=$(mktemp -d)
trap 'rm -rf "$db"' EXIT
sed -E 's/-Xclang -include-pch -Xclang [^ ]+//g; s/-include [^ ]+cmake_pch\.hxx//g; s/-Winvalid-pch//g' \
    "$build/compile_commands.json" > "$db/compile_commands.json"
if (($#)); then
    files=("$@")
else
    base=$(git merge-base HEAD "${TIDY_BASE:-main}")
    mapfile -t files < <(git diff --name-only --diff-filter=d "$base" -- '*.cpp' | grep -v '/fuzz/' || true)
fi
((${#files[@]})) || { echo "tidy: no changed C++ sources"; exit 0; }
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$db" --quiet
