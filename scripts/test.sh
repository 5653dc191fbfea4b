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

# deb_install_check BUILD-DIR: installs the Debian package built from BUILD-DIR
# with apt-get, checks that addrcheck is on PATH and its desktop entry where
# menus look, then removes it and checks that both are gone. This changes the
# machine, so it runs on its own after the legs, refuses to touch an addrcheck
# that is already installed, and removes the package even when a check fails.
deb_install_check() (
    local dir=$1 sudo=() entry=/usr/share/applications/io.github.addrcheck.desktop
    echo "=== install and remove the package from $dir ==="
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=600)
    if dpkg-query -W -f='${Status}' addrcheck 2>/dev/null | grep -q 'ok installed'; then
        echo "addrcheck is already installed on this machine; remove it to run this check" >&2
        return 1
    fi
    cpack --config "$dir/CPackConfig.cmake" -G DEB -B "$dir/deb-install"
    local debs=("$PWD/$dir"/deb-install/addrcheck_*.deb)

    trap '"${apt[@]}" purge addrcheck || true' EXIT
    "${apt[@]}" install "${debs[@]}"
    [ "$(command -v addrcheck)" = /usr/bin/addrcheck ]
    desktop-file-validate "$entry"
    "${apt[@]}" purge addrcheck
    trap - EXIT

    hash -r
    if command -v addrcheck || [ -e "$entry" ]; then
        echo "removing the package left addrcheck or its desktop entry behind" >&2
        return 1
    fi
)

# The end-to-end tests (tests/app) run the program on a private X server and
# read it back through the accessibility tree.
need_packages "${BUILD_PACKAGES[@]}" qt6-base-dev libbenchmark-dev "${PACKAGING_TEST_PACKAGES[@]}" \
    xvfb dbus-daemon libglib2.0-bin at-spi2-core python3 python3-xlib python3-pyatspi strace

# The Qt 5 leg also builds the benchmarks, so that they keep compiling.
leg qt5 -DADDRCHECK_QT_MAJOR=5 -DADDRCHECK_BUILD_BENCHMARKS=ON
leg qt6 -DADDRCHECK_QT_MAJOR=6
# AddressSanitizer and UndefinedBehaviorSanitizer over the whole suite: any
# finding fails its test (tests/CMakeLists.txt sets the sanitizers' options).
leg asan -DADDRCHECK_QT_MAJOR=5 \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
deb_install_check build/test-qt5
