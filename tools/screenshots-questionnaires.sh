#!/usr/bin/env bash
# Screenshots of the questionnaire pages, compact and wide, in English and Spanish, for review.
# Usage: tools/screenshots-questionnaires.sh [output dir]   (default build/dev/screenshots/questionnaires)
exec "$(dirname "$0")/screenshots-account.sh" "${1:-build/dev/screenshots/questionnaires}" questionnaires
