#!/usr/bin/env bash
# The package table of the building notes (docs/building.md) against the
# lists that the scripts install from: the row "Qt N" must name exactly the
# packages of QTN_PACKAGES, and every such list must have its row.
#
# Usage: bash tests/docs/check-package-table.sh docs/building.md scripts/packages.sh
set -euo pipefail
doc=$1
. "$2"

status=0
declare -A seen=()
while IFS='|' read -r _ qt list _; do
    n=$(sed 's/^ *Qt \([0-9]*\) *$/\1/' <<<"$qt")
    seen[$n]=1
    if ! declare -p "QT${n}_PACKAGES" >/dev/null 2>&1; then
        echo "the row Qt $n has no list QT${n}_PACKAGES in $2"
        status=1
        continue
    fi
    declare -n expected=QT${n}_PACKAGES
    documented=$(tr -d '`' <<<"$list" | tr -s ' ' '\n' | sed '/^$/d' | sort -u)
    listed=$(printf '%s\n' "${expected[@]}" | sort -u)
    if [ "$documented" != "$listed" ]; then
        echo "the row Qt $n differs from QT${n}_PACKAGES (< only in the list, > only in the table):"
        diff <(echo "$listed") <(echo "$documented") || true
        status=1
    fi
    unset -n expected
done < <(grep -E '^\| *Qt [0-9]+ *\|' "$doc")

for list in $(compgen -v | sed -n 's/^QT\([0-9][0-9]*\)_PACKAGES$/\1/p'); do
    if [ -z "${seen[$list]:-}" ]; then
        echo "QT${list}_PACKAGES has no row Qt $list in $doc"
        status=1
    fi
done
if [ ${#seen[@]} -eq 0 ]; then
    echo "$doc has no package table (rows \"| Qt N | packages |\")"
    status=1
fi
[ "$status" -ne 0 ] || echo "the table's rows Qt ${!seen[*]} match the package lists"
exit "$status"
