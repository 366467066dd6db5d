#!/usr/bin/env bash
# Screenshots of the analyses dashboard (the page with rows, the progress dialog, the details
# page) at the three layout classes in English and Spanish, for review. Needs Xvfb.
# Usage: tools/dashboard-screenshots.sh [output dir]   (default build/dev/screenshots/dashboard)
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-build/dev/screenshots/dashboard}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
cmake --preset dev >/dev/null
cmake --build --preset dev -j 2 --target dashboard_screenshot >/dev/null
mkdir -p "$out"

sizes=("compact 420 860" "tablet 860 900" "wide 1280 860")
for lang in en es; do
    for size in "${sizes[@]}"; do
        read -r name width height <<<"$size"
        for scene in rows progress details; do
            xvfb-run -a -s '-screen 0 1600x1000x24' \
                build/dev/tests/dashboard_screenshot --scene "$scene" --lang "$lang" \
                --width "$width" --height "$height" --out "$out/$scene-$name-$lang.png" \
                2> >(grep -v XDG_RUNTIME_DIR >&2)
        done
    done
done
echo "dashboard screenshots: $(ls "$out"/*.png | wc -l) files in $out"
