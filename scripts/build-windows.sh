#!/usr/bin/env bash
# Builds addrcheck.exe for 32-bit Windows (preset windows-release) with a
# static Qt 5 that is built from Debian's own source the first time and cached
# after, and the downloads: the zip and the per-user installer, with
# SHA256SUMS beside them; signed when ADDRCHECK_SIGN_CERT and
# ADDRCHECK_SIGN_KEY name a certificate and its key (docs/building.md).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

need_packages_of windows-release
windows_qt
cmake --preset windows-release
cmake --build --preset windows-release --parallel "$(nproc)"
cpack --preset windows-release
dir=$(preset_dir windows-release)
echo "built $dir/app/addrcheck.exe"
download=$dir/download
echo "to download: $(echo "$download"/addrcheck-*-win32.zip) and $(echo "$download"/addrcheck-*-win32-setup.exe)," \
    "and SHA256SUMS beside them"
