#!/usr/bin/env bash
# Usage: bash tests/hardening/check-hardening.sh HARDENING-CHECK READELF CXX optimised|unoptimised PROGRAM PROBE OBJECTS
# (OBJECTS: the program's own object files, separated by semicolons)
# Runs hardening-check on the program and on the probe (built with the same
# hardening and a copy that _FORTIFY_SOURCE can check) and fails on every
# check that either fails, except where a fact read here says the check
# cannot pass on this target, whatever the project does:
# - Control flow integrity: the linker marks a program for CET only when every
#   object in it is marked; the program's own OBJECTs must be, but C libraries
#   built without CET (Debian 12's and 13's glibc) leave their start files
#   unmarked.
# - Branch protection is an AArch64 feature.
# - Fortify Source functions: an unoptimised build has no _FORTIFY_SOURCE. In
#   an optimised one the probe must pass; the program may fail it only when
#   all its unchecked calls are to the memory functions that lintian leaves
#   out as false positives (memcpy into a std::string, whose size is known
#   only at run time).
# The verdicts come from hardening-check's --lintian mode, one tag per failed check.
set -euo pipefail
check=$1 readelf=$2 cxx=$3 build=$4 program=$5 probe=$6
IFS=';' read -r -a objects <<<"$7"

cet_marked() { "$readelf" -n "$1" | grep -Eq 'x86 feature: IBT, SHSTK'; }

# The functions that the C library has a checking variant of (__NAME_chk)
# and that the program calls unchecked.
unchecked_calls() {
    local libc
    libc=$("$cxx" -print-file-name=libc.so.6)
    comm -12 \
        <("$readelf" --dyn-syms -W "$1" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }' | sort -u) \
        <("$readelf" --dyn-syms -W "$libc" | sed -n 's/.* __\([a-z0-9_]*\)_chk@.*/\1/p' | sort -u)
}

failed=0
excuse() { echo "  excused: $*"; }
fail() { echo "  FAIL: $*"; failed=1; }

for file in "$program" "$probe"; do
    "$check" "$file" || true
    tags=$("$check" --lintian "$file" | sed -n 's/^\([a-z-]*\):.*/\1/p')
    for tag in $tags; do
        case $tag in
        no-cfprotection)
            unmarked=()
            for object in "${objects[@]}"; do
                cet_marked "$object" || unmarked+=("$object")
            done
            if [ ${#unmarked[@]} -ne 0 ]; then
                fail "$tag: the program's objects are not marked for CET: ${unmarked[*]}"
                continue
            fi
            start=()
            for name in Scrt1.o crt1.o crti.o crtn.o; do
                path=$("$cxx" -print-file-name="$name")
                [ -f "$path" ] && ! cet_marked "$path" && start+=("$path")
            done
            if [ ${#start[@]} -ne 0 ]; then
                excuse "$tag: the program's objects are marked for CET, the C library's start files are not: ${start[*]}"
            else
                fail "$tag"
            fi
            ;;
        no-branchprotection)
            if "$readelf" -h "$file" | grep -Eq 'Machine: +AArch64'; then
                fail "$tag"
            else
                excuse "$tag: not an AArch64 executable"
            fi
            ;;
        no-fortify-functions)
            if [ "$build" = unoptimised ]; then
                excuse "$tag: _FORTIFY_SOURCE needs an optimised build"
            elif [ "$file" = "$program" ] &&
                calls=$(unchecked_calls "$file") && [ -n "$calls" ] &&
                ! grep -Evqx 'w?mem(cpy|move|set)' <<<"$calls"; then
                excuse "$tag: unchecked calls only to $(echo $calls); the probe shows the flag at work"
            else
                fail "$tag"
            fi
            ;;
        *)
            fail "$tag"
            ;;
        esac
    done
done
exit "$failed"
