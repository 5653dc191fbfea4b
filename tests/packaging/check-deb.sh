#!/usr/bin/env bash
# Usage: bash tests/packaging/check-deb.sh CPACK CPACK-CONFIG OUT-DIR VERSION EXPECTED-FILES optimised|unoptimised ALLOWED-WARNINGS
# Builds the Debian package into OUT-DIR, checks its name, that it holds exactly
# the files in EXPECTED-FILES and depends on the libraries that shlibdeps found,
# then lets lintian check it with every tag shown: errors, warnings but those
# that ALLOWED-WARNINGS names (one a line: the tag, then why), and hardening
# tags fail (but for fortify in an unoptimised build, which has no
# _FORTIFY_SOURCE), and so do a few tags at any level; the rest is printed. Tags are read from lintian's
# "L: package: tag [context]" lines only.
set -euo pipefail
cpack=$1 config=$2 out=$3 version=$4 expected=$5 build=$6 allowed=$7

rm -rf "$out"
"$cpack" --config "$config" -G DEB -B "$out"
debs=("$out"/addrcheck_"$version"_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "expected one addrcheck_${version}_<architecture>.deb in $out" >&2
    exit 1
fi
deb=${debs[0]}
dpkg-deb --field "$deb" Package Version Architecture Depends

diff -u "$expected" <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort)
depends=$(dpkg-deb --field "$deb" Depends)
# Debian 13 renamed Qt 5's libraries for 64-bit time_t (libqt5widgets5t64).
for library in libc6 'libqt[56]widgets[56](t64)?'; do
    grep -Eq "(^|, )$library " <<<"$depends" || { echo "Depends lacks $library: $depends" >&2; exit 1; }
done

lintian --fail-on error --display-info --pedantic --tag-display-limit 0 "$deb" | tee "$out/lintian.txt"
excused='^$'
[ "$build" = unoptimised ] && excused='^hardening-no-fortify-functions$'
hardening=$(sed -n 's/^[EWIPX]: [^ ]*: \(hardening-[^ ]*\).*/\1/p' "$out/lintian.txt" | grep -v "$excused" || true)
if [ -n "$hardening" ]; then
    echo "lintian finds the program not hardened: $hardening" >&2
    exit 1
fi

# The tag names of lintian's lines of the given levels (E, W, I, P ...).
tags_of_level() {
    sed -n "s/^[$1]: [^ :]*: \([a-z0-9][a-z0-9.+-]*\).*/\1/p" "$out/lintian.txt" | LC_ALL=C sort -u
}
# Tags that lintian gives at its info level only, which the package must not
# earn all the same: the desktop entry names the icon that the package installs.
forbidden=$(LC_ALL=C comm -12 <(tags_of_level EWIPX) <(printf '%s\n' desktop-entry-lacks-icon-entry))
if [ -n "$forbidden" ]; then
    echo "lintian finds what the package must not have:" $forbidden >&2
    exit 1
fi
if grep -Ev '^[[:space:]]*(#|$)' "$allowed" | grep -Evq '^[a-z0-9][a-z0-9.+-]*[[:space:]]+[^[:space:]]'; then
    echo "$allowed: every line must name a tag and say why it is allowed" >&2
    exit 1
fi
unexcused=$(LC_ALL=C comm -23 <(tags_of_level EW) \
    <(grep -Ev '^[[:space:]]*(#|$)' "$allowed" | awk '{ print $1 }' | LC_ALL=C sort -u))
if [ -n "$unexcused" ]; then
    echo "lintian's errors and warnings that $allowed does not allow:" $unexcused >&2
    exit 1
fi
