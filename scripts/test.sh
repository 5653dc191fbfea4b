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

need_i386_architecture
need_packages "${BUILD_PACKAGES[@]}" qt6-base-dev file "${I386_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

leg qt5 -DADDRCHECK_QT_MAJOR=5
leg qt6 -DADDRCHECK_QT_MAJOR=6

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
# Wine's own fonts (only recommended by Wine) draw the window's texts.
need_packages xvfb python3-xlib imagemagick tesseract-ocr fonts-wine fonts-liberation
qt=$(scripts/build-static-qt.sh | tail -n 1)
leg windows --toolchain cmake/toolchains/i686-w64-mingw32.cmake -DCMAKE_PREFIX_PATH="$qt"
expect_format build/test-windows/app/addrcheck.exe 'PE32 executable (GUI) Intel 80386*'
