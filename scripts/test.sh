#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite against
# Qt 5 and against Qt 6, with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

need_packages "${BUILD_PACKAGES[@]}" qt6-base-dev

for qt in 5 6; do
    echo "=== Qt $qt ==="
    cmake -S . -B "build/test-qt$qt" -DCMAKE_BUILD_TYPE=Debug \
        -DADDRCHECK_QT_MAJOR="$qt" -DADDRCHECK_WARNINGS_AS_ERRORS=ON
    cmake --build "build/test-qt$qt" --parallel "$(nproc)"
    ctest --test-dir "build/test-qt$qt" --output-on-failure --no-tests=error --parallel "$(nproc)"
done
