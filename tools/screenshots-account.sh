#!/usr/bin/env bash
# Screenshots of the rewards, profile and About pages (signed in as the demo account ana
# against the stand-in service), compact and wide, in English and Spanish, for review.
# Needs Xvfb (tools/install-deps.sh).
# Usage: tools/screenshots-account.sh [output dir] [scene set]   (default build/dev/screenshots/account)
# Scene sets: "account" (default) and "questionnaires" (the lists, a choice, the matrix, typed
# fields and the exit dialog; each scene starts from the demo data).
set -euo pipefail
cd "$(dirname "$0")/.."

set_name="${2:-account}"
out="${1:-build/dev/screenshots/$set_name}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
cmake --preset dev >/dev/null
cmake --build --preset dev -j 2 --target account_screenshot >/dev/null
mkdir -p "$out"

shoot() {
    OSTREL_BIN_DIR="$PWD/build/dev/bin" xvfb-run -a -s '-screen 0 1600x1100x24' \
        build/dev/tests/account_screenshot "$@" 2> >(grep -v XDG_RUNTIME_DIR >&2)
}

# name, location, elements to tap first
scenes=(
    "rewards-raffles /rewards -"
    "rewards-redeemable /rewards rewards.redeemable_tab"
    "rewards-redeem-dialog /rewards rewards.redeemable_tab,rewards.redeemable_card.r-donation.redeem_button"
    "profile /profile -"
    "profile-password /profile profile.change_password_button"
    "profile-delete /profile profile.delete_button"
    "about /settings -"
)
if [ "$set_name" = questionnaires ]; then
    scenes=(
        "questionnaires /questionnaires -"
        "modules /questionnaires/1 -"
        "module-multiple /questionnaires/1/modules/101 -"
        "module-matrix /questionnaires/1/modules/101 question.multiple_choice.option.0,module_details.next_button"
        "module-input /questionnaires/1/modules/102 -"
        "module-exit-dialog /questionnaires/1/modules/101 module_details.header.back_button"
    )
fi
sizes=("compact 420 860" "wide 1280 860")
for lang in en es; do
    for size in "${sizes[@]}"; do
        read -r sizename width height <<<"$size"
        for scene in "${scenes[@]}"; do
            read -r name page taps <<<"$scene"
            [ "$taps" = "-" ] && taps=""
            shoot --page "$page" --tap "$taps" --lang "$lang" --width "$width" \
                --height "$height" --out "$out/$name-$sizename-$lang.png"
        done
    done
done
echo "screenshots: $(ls "$out"/*.png | wc -l) files in $out"
