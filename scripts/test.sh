#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite on every
# leg this machine can run, with warnings as errors.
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
    ctest --test-dir "$dir" --output-on-failure --no-tests=error --parallel "$(nproc)"
}

# The end-to-end tests (tests/app) run the program on a private X server and
# read it back through the accessibility tree.
need_packages "${BUILD_PACKAGES[@]}" qt6-base-dev \
    xvfb dbus-daemon libglib2.0-bin at-spi2-core python3 python3-xlib python3-pyatspi strace

leg qt5 -DADDRCHECK_QT_MAJOR=5
leg qt6 -DADDRCHECK_QT_MAJOR=6
# AddressSanitizer and UndefinedBehaviorSanitizer over the whole suite: any
# finding fails its test (tests/CMakeLists.txt sets the sanitizers' options).
leg asan -DADDRCHECK_QT_MAJOR=5 \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
