#!/usr/bin/env bash
# Lints every QML file of the app's two modules against the built module types.
# Usage: tools/qmllint.sh <build dir>   (the dir holding qml/Ostrel/{Ui,App})
# The kit's components take actions as `property var` and call them when they are functions;
# those calls carry `// qmllint disable type`. A custom contentItem with ids inside is how
# Qt Quick Controls are styled, so deferred-property-id is off.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
qmllint=/usr/lib/qt6/bin/qmllint
[ -x "$qmllint" ] || qmllint=$(command -v qmllint)
find ostrel_ui/qml ostrel_app -name '*.qml' -not -path '*/tests/*' -print0 | sort -z |
    xargs -0 "$qmllint" -I "$build/qml" --deferred-property-id disable
