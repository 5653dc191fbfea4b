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
for preset in "${presets[@]}"; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" --parallel "$(nproc)"
done
exec /usr/bin/python3 -B -m bench.bench --build "$(preset_dir bench-qt5)" --build "$(preset_dir bench-qt6)" \
    --windows-build "$(preset_dir bench-windows)" "$@"
