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

need_packages "${BUILD_PACKAGES[@]}" qt6-base-dev

leg qt5 -DADDRCHECK_QT_MAJOR=5
leg qt6 -DADDRCHECK_QT_MAJOR=6
