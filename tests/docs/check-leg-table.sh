#!/usr/bin/env bash
# The legs table of the testing notes (docs/testing.md) against
# CMakePresets.json, as scripts/presets.cmake (run by CMAKE) reads it: one
# row for each workflow preset, in the file's order, and each row's Qt the
# major version that the leg's configure preset sets, which every leg must
# set.
#
# Usage: bash tests/docs/check-leg-table.sh docs/testing.md scripts/presets.cmake cmake
set -euo pipefail
doc=$1 presets=$2 cmake=$3

# The rows of the table whose header starts "| leg | Qt |": leg and Qt.
rows=$(awk -F'|' '
    /^\| *leg *\| *Qt *\|/ { table = 1; next }
    table && !/^\|/ { table = 0 }
    table && !/^\|[-: |]*$/ { gsub(/[ `]/, "", $2); gsub(/ /, "", $3); print $2, $3 }
' "$doc")
if [ -z "$rows" ]; then
    echo "$doc has no legs table (a header \"| leg | Qt | ...\")"
    exit 1
fi

status=0
legs=$("$cmake" -P "$presets" workflows)
if [ "$(cut -d' ' -f1 <<<"$rows")" != "$legs" ]; then
    echo "the table's legs differ from the workflow presets (< only in the presets, > only in the table):"
    diff <(echo "$legs") <(cut -d' ' -f1 <<<"$rows") || true
    status=1
fi
while read -r leg qt; do
    grep -x "$leg" <<<"$legs" >/dev/null || continue
    preset=$("$cmake" -P "$presets" qt "$leg")
    if [ -z "$preset" ]; then
        echo "the configure preset $leg sets no ADDRCHECK_QT_MAJOR: its Qt is left to what is installed"
        status=1
    elif [ "$qt" != "$preset" ]; then
        echo "the row $leg says Qt $qt, its configure preset Qt $preset"
        status=1
    fi
done <<<"$rows"
[ "$status" -ne 0 ] || echo "the table's legs $(tr '\n' ' ' <<<"$legs")match the workflow presets and their Qt"
exit "$status"
