#!/usr/bin/env bash
# Installs what is missing, builds addrcheck (preset release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

need_packages_of release
cmake --preset release
cmake --build --preset release --parallel "$(nproc)"
exec "$(preset_dir release)/app/addrcheck" "$@"
