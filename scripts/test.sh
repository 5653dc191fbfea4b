#!/usr/bin/env bash
# Builds and runs the whole test suite on every leg this machine can run, with
# warnings as errors: x86-64 Linux with Qt 5, with Qt 6 and under the
# sanitizers, 32-bit x86 Linux, and 32-bit Windows with a static Qt under Wine.
# Each leg is a workflow preset of CMakePresets.json and installs the packages
# that it needs (scripts/packages.sh) right before it runs. Every leg runs even
# when an earlier one failed or could not run; a table at the end names each
# with its result, and the exit status is non-zero if any failed or did not run.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

results=()
failed=0

# Tests that start Qt, Wine or weston get a runtime folder of their own (mode
# 700, as mktemp makes it): without one, Qt and libwayland warn on every start.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

# step NAME COMMAND...: runs COMMAND (with set -e) and records how it went,
# timed from STEP_FROM when set.
step() {
    local name=$1 from=${STEP_FROM:-$SECONDS} status
    shift
    echo "=== $name ==="
    # Not "|| status=$?": set -e is ignored inside a command whose status is tested.
    (set -e; "$@")
    status=$?
    local took=$((SECONDS - from))
    if [ "$status" -eq 0 ]; then
        results+=("$name|passed|$took")
    else
        results+=("$name|FAILED ($status)|$took")
        failed=1
        echo "=== $name failed with status $status; going on with the next step ===" >&2
    fi
}

# not_run NAME WHY: records a step that could not run.
not_run() {
    results+=("$1|not run: $2|0")
    failed=1
}

# leg NAME COMMAND...: installs the packages of NAME (scripts/packages.sh),
# then runs COMMAND as step NAME. A leg whose packages cannot be installed is
# not run, and the others go on.
declare -A ran=()
leg() {
    local name=$1 from=$SECONDS
    shift
    if need_packages_of "$name"; then
        STEP_FROM=$from step "$name" "$@"
        ran[$name]=1
    elif [ -n "$MISSING_PACKAGES" ]; then
        not_run "$name" "missing $MISSING_PACKAGES"
    else
        not_run "$name" "packages not installed, see $PACKAGES_LOG"
    fi
}

# deb_install_check BUILD-DIR: installs the Debian package built from BUILD-DIR
# with apt-get, checks that addrcheck is on PATH and its desktop entry where
# menus look, then removes it and checks that both are gone. This changes the
# machine, so it runs on its own after the legs, refuses to touch an addrcheck
# that is already installed, and removes the package even when a check fails.
deb_install_check() (
    local dir=$1 entry=/usr/share/applications/io.github.addrcheck.desktop
    if dpkg-query -W -f='${Status}' addrcheck 2>/dev/null | grep 'ok installed' >/dev/null; then
        echo "addrcheck is already installed on this machine; remove it to run this check" >&2
        return 1
    fi
    cpack --config "$dir/CPackConfig.cmake" -G DEB -B "$dir/deb-install"
    local debs=("$PWD/$dir"/deb-install/addrcheck_*.deb)

    trap 'apt_quietly purge -y addrcheck || true' EXIT
    apt_quietly install -y "${debs[@]}"
    [ "$(command -v addrcheck)" = /usr/bin/addrcheck ]
    desktop-file-validate "$entry"
    apt_quietly purge -y addrcheck
    trap - EXIT

    hash -r
    if command -v addrcheck || [ -e "$entry" ]; then
        echo "removing the package left addrcheck or its desktop entry behind" >&2
        return 1
    fi
)

# The Windows leg: a static Qt built from Debian's own source the first time
# (see scripts/build-static-qt.sh) and cached after, and one Wine prefix made
# before the first test that runs in it.
windows_leg() (
    windows_qt
    export WINEPREFIX WINEDEBUG=-all
    WINEPREFIX=$(mktemp -d)
    trap 'wineserver -k || true; rm -rf "$WINEPREFIX"' EXIT
    # wineboot announces the new prefix on stderr: a log, shown on failure.
    wineboot -i >build/wineboot.log 2>&1 || { cat build/wineboot.log >&2; exit 1; }
    wineserver -w
    # Afresh, as in build-windows.sh: the cache may name an earlier static Qt.
    cmake --workflow --preset windows --fresh
)

# The documented commands that start or ship the program: the README's run
# command, started on the end-to-end tests' display and clicked once, after
# the by-hand build that docs/building.md shows (so that the script finds it
# built); the Windows download, checked as a user gets it; and the benchmark
# with one round of each measure.
run_command() {
    cmake --preset release
    cmake --build build/release --parallel "$(nproc)"
    /usr/bin/python3 -B -m tests.app.tst_x11 scripts/run.sh InputTest
}
windows_download() {
    scripts/build-windows.sh
    (cd build/windows-release/download && sha256sum -c SHA256SUMS)
}

for name in qt5 qt6 asan; do
    leg "$name" cmake --workflow --preset "$name"
done
# A hundred starts and closes on Wayland for each Qt: an exit that hangs only
# now and then (none run where the Wayland tests are left out).
for name in qt5 qt6; do
    if [ -z "${ran[$name]:-}" ]; then
        not_run "$name Wayland close x100" "the $name leg did not run"
    elif ctest --test-dir "build/$name" -C Stress -L stress -N 2>/dev/null | grep 'Test *#' >/dev/null; then
        step "$name Wayland close x100" ctest --test-dir "build/$name" -C Stress -L stress --output-on-failure \
            --output-junit stress.xml
        # Skipped where Qt does not join the accessibility tree on Wayland
        # (tests/app/a11yprobe.cpp): the table says so, not "passed".
        if [[ ${results[-1]} == *"|passed|"* ]] && [ "$(/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as t; print(t.parse(sys.argv[1]).getroot().get("skipped"))' \
            "build/$name/stress.xml" 2>/dev/null)" = 1 ]; then
            results[-1]="$name Wayland close x100|skipped: Qt does not join the accessibility tree on Wayland|${results[-1]##*|}"
        fi
    else
        results+=("$name Wayland close x100|not run: no Wayland tests|0")
    fi
done
if [ -n "${ran[qt6]:-}" ] && [ -e build/qt6/CPackConfig.cmake ]; then
    step "install the package" deb_install_check build/qt6
else
    not_run "install the package" "the qt6 leg built no package"
fi
leg i386 cmake --workflow --preset i386
leg windows windows_leg
leg run.sh run_command
leg build-windows.sh windows_download
leg bench.sh scripts/bench.sh --runs 1 --wine-runs 1 --clicks 1
# Two release builds from this tree, in other folders, at other times, with
# another umask: the same bytes (against the static Qt of the windows leg).
leg reproducible scripts/check-reproducible.sh

# The table's columns fit the longest name and result.
nameWidth=4 outcomeWidth=6
for result in "${results[@]}"; do
    IFS='|' read -r name outcome took <<<"$result"
    ((${#name} <= nameWidth)) || nameWidth=${#name}
    ((${#outcome} <= outcomeWidth)) || outcomeWidth=${#outcome}
done
echo
printf '%-*s  %-*s  %s\n' "$nameWidth" step "$outcomeWidth" result time
for result in "${results[@]}"; do
    IFS='|' read -r name outcome took <<<"$result"
    printf '%-*s  %-*s  %d:%02d\n' "$nameWidth" "$name" "$outcomeWidth" "$outcome" $((took / 60)) $((took % 60))
done
exit "$failed"
