#!/usr/bin/env bash
# Usage: bash tests/packaging/check-staged-files.sh CMAKE BUILD-DIR STAGE-DIR EXPECTED-FILES
# Installs the build into STAGE-DIR with prefix /usr, as a package build does,
# and checks that exactly the files listed in EXPECTED-FILES land there.
set -euo pipefail
cmake=$1 build=$2 stage=$3 expected=$4

rm -rf "$stage"
DESTDIR="$stage" "$cmake" --install "$build" --prefix /usr
diff -u "$expected" <(cd "$stage" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
test -x "$stage/usr/bin/addrcheck"
