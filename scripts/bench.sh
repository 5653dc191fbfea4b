#!/usr/bin/env bash
# Installs what is missing, makes release builds of addrcheck and the reference
# programs with Qt 5, with Qt 6 and for Windows (presets bench-qt5, bench-qt6,
# bench-windows; the static Qt is built by scripts/build-static-qt.sh the first
# time), and prints the benchmark table (arguments go to bench.bench).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

presets=(bench-qt5 bench-qt6 bench-windows)
need_packages_of "${presets[@]}"
windows_qt
# Afresh, as in build-windows.sh: the Windows cache may name an earlier static
# Qt, whose folder is named by how it was built.
for preset in "${presets[@]}"; do
    cmake --preset "$preset" --fresh
    cmake --build "build/$preset" --parallel "$(nproc)"
done
exec /usr/bin/python3 -B -m bench.bench --build build/bench-qt5 --build build/bench-qt6 \
    --windows-build build/bench-windows "$@"
