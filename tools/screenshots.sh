#!/usr/bin/env bash
# Screenshots of the splash, the shell and the sign-out dialog at the three layout classes, in
# English and Spanish, for review (nothing compares them). Needs Xvfb (tools/install-deps.sh).
# Usage: tools/screenshots.sh [output dir]   (default build/dev/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-build/dev/screenshots}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
cmake --preset dev >/dev/null
cmake --build --preset dev -j 2 --target ostrel_screenshot >/dev/null
mkdir -p "$out"

shoot() {
    xvfb-run -a -s '-screen 0 1600x1000x24' \
        build/dev/tests/ostrel_screenshot "$@" 2> >(grep -v XDG_RUNTIME_DIR >&2)
}

# compact, tablet, expanded
sizes=("compact 420 860" "tablet 860 900" "expanded 1280 820")
for lang in en es; do
    for size in "${sizes[@]}"; do
        read -r name width height <<<"$size"
        for scene in splash shell dialog; do
            shoot --scene "$scene" --lang "$lang" --width "$width" --height "$height" \
                --out "$out/$scene-$name-$lang.png"
        done
    done
done
echo "screenshots: $(ls "$out"/*.png | wc -l) files in $out"
