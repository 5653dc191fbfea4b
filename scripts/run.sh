#!/usr/bin/env bash
# Installs what is missing, builds addrcheck and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

need_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/run --parallel "$(nproc)"
exec build/run/app/addrcheck "$@"
