#!/usr/bin/env bash
# Builds addrcheck.exe for 32-bit Windows with a static Qt 5 that is built
# from Debian's own source the first time and cached after, and the zip to
# download with SHA256SUMS beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

# Wine runs the result here, and the toolchain file wants it for the tests.
need_i386_architecture
need_packages cmake make libboost-dev "${WINDOWS_PACKAGES[@]}"
qt=$(scripts/build-static-qt.sh | tail -n 1)
cmake -S . -B build/windows-release --toolchain cmake/toolchains/i686-w64-mingw32.cmake \
    -DCMAKE_PREFIX_PATH="$qt" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/windows-release --parallel "$(nproc)"
cpack --config build/windows-release/CPackConfig.cmake -B build/windows-release/download
echo "built $PWD/build/windows-release/app/addrcheck.exe"
echo "to download: $(echo "$PWD"/build/windows-release/download/addrcheck-*-win32.zip) and SHA256SUMS beside it"
