#!/usr/bin/env bash
# Builds and runs the whole test suite on every leg this machine can run, with
# warnings as errors: x86-64 Linux with Qt 5, with Qt 6 and under the
# sanitizers, 32-bit x86 Linux, and 32-bit Windows with a static Qt under Wine.
# The legs are the workflow presets of CMakePresets.json, in its order; each
# installs the packages of its name (scripts/packages.sh) right before it runs.
# A leg runs `cmake --workflow --preset NAME`, or the function leg_NAME where
# it needs more; the function after_NAME, where there is one, runs the leg's
# own further steps. The documented commands follow the legs. Every leg runs
# even when an earlier one failed or could not run; a table at the end names
# each with its result, and the exit status is non-zero if any failed or did
# not run.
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
    if ! packages "$name" >/dev/null; then
        not_run "$name" "no package list in scripts/packages.sh"
    elif need_packages_of "$name"; then
        STEP_FROM=$from step "$name" "$@"
        ran[$name]=1
    elif [ -n "$MISSING_PACKAGES" ]; then
        not_run "$name" "missing $MISSING_PACKAGES"
    else
        not_run "$name" "packages not installed, see $PACKAGES_LOG"
    fi
}

# junit_counts JUNIT: the number of tests in ctest's JUnit file JUNIT, and of
# those skipped (exited with their SKIP_RETURN_CODE).
junit_counts() {
    /usr/bin/python3 -B - "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ElementTree

suite = ElementTree.parse(sys.argv[1]).getroot()
print(suite.get("tests"), suite.get("skipped"))
EOF
}

# wayland_close_x100 LEG: a hundred starts and closes on Wayland with LEG's
# build (the tests of label stress, which run only in configuration Stress):
# an exit that hangs only now and then. There are none where the Wayland tests
# are left out.
wayland_close_x100() {
    local name=$1 step="$1 Wayland close x100" junit tests skipped
    if [ -z "${ran[$name]:-}" ]; then
        not_run "$step" "the $name leg did not run"
        return
    fi
    junit=$(preset_dir "$name")/stress.xml
    rm -f "$junit"
    step "$step" ctest --preset "$name" -C Stress -L stress --no-tests=ignore --output-junit "$junit"
    [[ ${results[-1]} == *"|passed|"* ]] || return 0
    read -r tests skipped < <(junit_counts "$junit")
    if [ "$tests" = 0 ]; then
        results[-1]="$step|not run: no Wayland tests|0"
    elif [ "$skipped" = "$tests" ]; then
        # Where Qt does not join the accessibility tree on Wayland
        # (tests/app/a11yprobe.cpp): the table says so, not "passed".
        results[-1]="$step|skipped: Qt does not join the accessibility tree on Wayland|${results[-1]##*|}"
    fi
}

# deb_install_check LEG: installs the Debian package of LEG's build (package
# preset LEG) with apt-get, checks that addrcheck is on PATH and its desktop
# entry where menus look, then removes it and checks that both are gone. This
# changes the machine, so it runs on its own after the leg, refuses to touch
# an addrcheck that is already installed, and removes the package even when a
# check fails.
deb_install_check() (
    local entry=/usr/share/applications/io.github.addrcheck.desktop
    if dpkg-query -W -f='${Status}' addrcheck 2>/dev/null | grep 'ok installed' >/dev/null; then
        echo "addrcheck is already installed on this machine; remove it to run this check" >&2
        return 1
    fi
    cpack --preset "$1"
    local debs=("$(preset_dir "$1")"/deb-install/addrcheck_*.deb)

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

# install_the_package LEG: deb_install_check, where LEG built a package.
install_the_package() {
    if [ -n "${ran[$1]:-}" ] && [ -e "$(preset_dir "$1")/CPackConfig.cmake" ]; then
        step "install the package" deb_install_check "$1"
    else
        not_run "install the package" "the $1 leg built no package"
    fi
}

after_qt5() {
    wayland_close_x100 qt5
}
after_qt6() {
    wayland_close_x100 qt6
    install_the_package qt6
}

# The Windows leg: a static Qt built from Debian's own source the first time
# (see scripts/build-static-qt.sh) and cached after, and one Wine prefix made
# before the first test that runs in it.
leg_windows() (
    windows_qt
    export WINEPREFIX WINEDEBUG=-all
    WINEPREFIX=$(mktemp -d)
    trap 'wineserver -k || true; rm -rf "$WINEPREFIX"' EXIT
    # wineboot announces the new prefix on stderr: a log, shown on failure.
    wineboot -i >build/wineboot.log 2>&1 || { cat build/wineboot.log >&2; exit 1; }
    wineserver -w
    cmake --workflow --preset windows
)

# The documented commands that start or ship the program: the README's run
# command, started on the end-to-end tests' display and clicked once, after
# the by-hand build that docs/building.md shows (so that the script finds it
# built); the Windows download, checked as a user gets it; and the benchmark
# with one round of each measure.
run_command() {
    cmake --preset release
    cmake --build --preset release --parallel "$(nproc)"
    /usr/bin/python3 -B -m tests.app.tst_x11 scripts/run.sh InputTest
}
windows_download() {
    scripts/build-windows.sh
    (cd "$(preset_dir windows-release)/download" && sha256sum -c SHA256SUMS)
}

# Every leg needs CMake, which also reads the list of legs.
if ! need_packages cmake || ! legs=$(workflow_presets); then
    echo "cannot read the legs from CMakePresets.json" >&2
    exit 1
fi
for name in $legs; do
    if declare -F "leg_$name" >/dev/null; then
        leg "$name" "leg_$name"
    else
        leg "$name" cmake --workflow --preset "$name"
    fi
    if declare -F "after_$name" >/dev/null; then
        "after_$name"
    fi
done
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
