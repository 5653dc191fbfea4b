#!/usr/bin/env bash
# Installs what is missing, builds addrcheck and the reference programs as a
# release build and prints the benchmark table (arguments go to bench/bench.py).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev xvfb dbus-daemon python3 python3-xlib
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DADDRCHECK_QT_MAJOR=5 -DADDRCHECK_BUILD_BENCHMARKS=ON
cmake --build build/bench --parallel "$(nproc)"
exec /usr/bin/python3 bench/bench.py --build build/bench "$@"
