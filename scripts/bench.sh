#!/usr/bin/env bash
# Installs what is missing, makes release builds of addrcheck and the reference
# programs with Qt 5, with Qt 6 and for Windows (with the static Qt that
# scripts/build-static-qt.sh builds the first time), and prints the benchmark
# table (arguments go to bench/bench.py).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

need_i386_architecture
need_packages "${BUILD_PACKAGES[@]}" qt6-base-dev "${BENCH_PACKAGES[@]}" xvfb dbus-daemon python3 python3-xlib \
    "${WINDOWS_PACKAGES[@]}"
for qt in 5 6; do
    cmake -S . -B build/bench-qt$qt -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DADDRCHECK_QT_MAJOR=$qt -DADDRCHECK_BUILD_BENCHMARKS=ON
    cmake --build build/bench-qt$qt --parallel "$(nproc)"
done
qt=$(scripts/build-static-qt.sh | tail -n 1)
cmake -S . -B build/bench-windows --toolchain cmake/toolchains/i686-w64-mingw32.cmake \
    -DCMAKE_PREFIX_PATH="$qt" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DADDRCHECK_BUILD_BENCHMARKS=ON
cmake --build build/bench-windows --parallel "$(nproc)"
exec /usr/bin/python3 -B bench/bench.py --build build/bench-qt5 --build build/bench-qt6 \
    --windows-build build/bench-windows "$@"
