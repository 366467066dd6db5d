#!/usr/bin/env bash
# Refreshes the catalogues from the UI, app and core sources (C++ and QML, tests excluded).
# New strings land in ostrel_l10n/ostrel_es.ts as unfinished: translate them there.
# The English catalogue keeps only plural forms: its source strings are the English texts.
set -euo pipefail
cd "$(dirname "$0")/.."

lupdate=/usr/lib/qt6/bin/lupdate
[ -x "$lupdate" ] || lupdate=$(command -v lupdate)

list=$(mktemp)
trap 'rm -f "$list"' EXIT
find ostrel_ui ostrel_app ostrel_core \( -name '*.cpp' -o -name '*.h' -o -name '*.qml' \) \
    -not -path '*/tests/*' | sort >"$list"

"$lupdate" -silent -locations none -no-obsolete "@$list" -ts ostrel_l10n/ostrel_es.ts
"$lupdate" -silent -locations none -no-obsolete -pluralonly "@$list" -ts ostrel_l10n/ostrel_en.ts
echo "update-translations: done; unfinished in Spanish:" \
    "$(grep -c 'type="unfinished"' ostrel_l10n/ostrel_es.ts || true)"
