#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite on every
# leg this machine can run, with warnings as errors: x86-64 Linux with Qt 5 and
# Qt 6, 32-bit x86 Linux with Qt 5, and on 32-bit Windows under Wine the check
# alone (no Qt) and the whole program with a static Qt.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

# leg NAME [CMAKE-ARGS...]: configure, build and test in build/test-NAME.
leg() {
    local dir="build/test-$1"
    shift
    echo "=== $dir ==="
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DADDRCHECK_WARNINGS_AS_ERRORS=ON "$@"
    cmake --build "$dir" --parallel "$(nproc)"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error --parallel "$(nproc)" --timeout 300
}

# expect_format FILE PATTERN: the built file is of the target's kind.
expect_format() {
    local kind
    kind=$(file -b "$1")
    echo "$1: $kind"
    [[ $kind == $2 ]] || { echo "expected: $2" >&2; exit 1; }
}

# deb_install_check BUILD-DIR: installs the Debian package built from BUILD-DIR
# with apt-get, checks that addrcheck is on PATH and its desktop entry where
# menus look, then removes it and checks that both are gone. This changes the
# machine, so it runs on its own after the legs, refuses to touch an addrcheck
# that is already installed, and removes the package even when a check fails.
deb_install_check() (
    local dir=$1 entry=/usr/share/applications/io.github.addrcheck.desktop
    echo "=== install and remove the package from $dir ==="
    local apt=(as_root "${APT_GET[@]}" -y -qq)
    if dpkg-query -W -f='${Status}' addrcheck 2>/dev/null | grep -q 'ok installed'; then
        echo "addrcheck is already installed on this machine; remove it to run this check" >&2
        return 1
    fi
    cpack --config "$dir/CPackConfig.cmake" -G DEB -B "$dir/deb-install"
    local debs=("$PWD/$dir"/deb-install/addrcheck_*.deb)

    trap '"${apt[@]}" purge addrcheck || true' EXIT
    "${apt[@]}" install "${debs[@]}"
    [ "$(command -v addrcheck)" = /usr/bin/addrcheck ]
    desktop-file-validate "$entry"
    "${apt[@]}" purge addrcheck
    trap - EXIT

    hash -r
    if command -v addrcheck || [ -e "$entry" ]; then
        echo "removing the package left addrcheck or its desktop entry behind" >&2
        return 1
    fi
)

# The end-to-end tests (tests/app) run the program on a private X server and
# read it back through the accessibility tree; those of the Windows build read
# it from screenshots, with Wine's own fonts (which Wine only recommends).
need_i386_architecture
need_packages "${BUILD_PACKAGES[@]}" qt6-base-dev libbenchmark-dev file "${PACKAGING_TEST_PACKAGES[@]}" \
    xvfb dbus-daemon libglib2.0-bin at-spi2-core python3 python3-xlib python3-pyatspi strace \
    "${I386_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" imagemagick tesseract-ocr fonts-wine fonts-liberation

# The Qt 5 leg also builds the benchmarks, so that they keep compiling.
leg qt5 -DADDRCHECK_QT_MAJOR=5 -DADDRCHECK_BUILD_BENCHMARKS=ON
leg qt6 -DADDRCHECK_QT_MAJOR=6
# AddressSanitizer and UndefinedBehaviorSanitizer over the whole suite: any
# finding fails its test (tests/CMakeLists.txt sets the sanitizers' options).
leg asan -DADDRCHECK_QT_MAJOR=5 \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
deb_install_check build/test-qt5

leg i386 --toolchain cmake/toolchains/i686-linux-gnu.cmake
expect_format build/test-i386/app/addrcheck 'ELF 32-bit LSB *Intel 80386*'

# Wine's prefix is made once, before the first test that runs in it.
export WINEPREFIX WINEDEBUG=-all
WINEPREFIX=$(mktemp -d)
trap 'wineserver -k || true; rm -rf "$WINEPREFIX"' EXIT
wineboot -i
wineserver -w

leg windows-check --toolchain cmake/toolchains/i686-w64-mingw32.cmake -DADDRCHECK_CHECK_ONLY=ON
expect_format build/test-windows-check/tests/mainwindow/tst_addresscheck.exe 'PE32 executable *Intel 80386*'

# The whole program for Windows, with a static Qt built from Debian's own
# source the first time (see scripts/build-static-qt.sh) and cached after.
qt=$(scripts/build-static-qt.sh | tail -n 1)
leg windows --toolchain cmake/toolchains/i686-w64-mingw32.cmake -DCMAKE_PREFIX_PATH="$qt"
expect_format build/test-windows/app/addrcheck.exe 'PE32 executable (GUI) Intel 80386*'
