#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite on every
# leg this machine can run, with warnings as errors: x86-64 Linux with Qt 5, with
# Qt 6 and under the sanitizers, 32-bit x86 Linux, and 32-bit Windows with a
# static Qt under Wine. Every leg runs even when an earlier one failed; a table
# at the end names each with its result, and the exit status is non-zero if any
# failed. Each leg is a workflow preset of CMakePresets.json.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

results=()
failed=0

# step NAME COMMAND...: runs COMMAND (with set -e) and records how it went.
step() {
    local name=$1 from=$SECONDS status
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

# skip NAME WHY: records a step that could not run.
skip() {
    results+=("$1|skipped: $2|0")
    failed=1
}

install_packages() {
    # The end-to-end tests (tests/app) run the program on a private X server and
    # read it back through the accessibility tree; those of the Windows build
    # read it from screenshots, with Wine's own fonts (which Wine only recommends).
    need_i386_architecture
    need_packages "${BUILD_PACKAGES[@]}" qt6-base-dev qt6-base-private-dev "${BENCH_PACKAGES[@]}" "${PACKAGING_TEST_PACKAGES[@]}" \
        xvfb dbus-daemon libglib2.0-bin at-spi2-core python3 python3-xlib python3-pyatspi strace \
        "${WAYLAND_TEST_PACKAGES[@]}" "${I386_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" imagemagick tesseract-ocr fonts-wine fonts-liberation
}

# deb_install_check BUILD-DIR: installs the Debian package built from BUILD-DIR
# with apt-get, checks that addrcheck is on PATH and its desktop entry where
# menus look, then removes it and checks that both are gone. This changes the
# machine, so it runs on its own after the legs, refuses to touch an addrcheck
# that is already installed, and removes the package even when a check fails.
deb_install_check() (
    local dir=$1 entry=/usr/share/applications/io.github.addrcheck.desktop
    if dpkg-query -W -f='${Status}' addrcheck 2>/dev/null | grep -q 'ok installed'; then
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
    ADDRCHECK_WINDOWS_QT=$(scripts/build-static-qt.sh | tail -n 1)
    export ADDRCHECK_WINDOWS_QT WINEPREFIX WINEDEBUG=-all
    WINEPREFIX=$(mktemp -d)
    trap 'wineserver -k || true; rm -rf "$WINEPREFIX"' EXIT
    wineboot -i
    wineserver -w
    cmake --workflow --preset windows
)

step packages install_packages
for leg in qt5 qt6 asan; do
    step "$leg" cmake --workflow --preset "$leg"
done
# A hundred starts and closes on Wayland for each Qt: an exit that hangs only
# now and then (none run where the Wayland tests are left out).
for leg in qt5 qt6; do
    if ctest --test-dir "build/$leg" -C Stress -L stress -N 2>/dev/null | grep -q 'Test *#'; then
        step "$leg Wayland close x100" ctest --test-dir "build/$leg" -C Stress -L stress --output-on-failure
    else
        results+=("$leg Wayland close x100|not run: no Wayland tests|0")
    fi
done
if [ -e build/qt5/CPackConfig.cmake ]; then
    step "install the package" deb_install_check build/qt5
else
    skip "install the package" "the qt5 leg built no package"
fi
step i386 cmake --workflow --preset i386
step windows windows_leg
# Two release builds from this tree, in other folders, at other times, with
# another umask: the same bytes (against the static Qt of the windows leg).
step reproducible scripts/check-reproducible.sh

echo
printf '%-24s %-28s %s\n' step result time
for result in "${results[@]}"; do
    IFS='|' read -r name outcome took <<<"$result"
    printf '%-24s %-28s %d:%02d\n' "$name" "$outcome" $((took / 60)) $((took % 60))
done
exit "$failed"
