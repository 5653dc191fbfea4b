# Sourced by the other scripts: installs the Debian/Ubuntu packages that are missing.

# as_root COMMAND...: runs COMMAND as root, through sudo when not root already.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# sudo resets the environment, so apt's settings go on its command line.
APT_GET=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)

# apt's and dpkg's output goes to this log, and to the terminal only when they fail.
PACKAGES_LOG=$PWD/build/packages.log

# apt_quietly ARGS...: runs apt-get as root with its output in PACKAGES_LOG.
apt_quietly() {
    mkdir -p "$(dirname "$PACKAGES_LOG")"
    if ! as_root "${APT_GET[@]}" "$@" >>"$PACKAGES_LOG" 2>&1; then
        tail -n 30 "$PACKAGES_LOG" >&2
        echo "apt-get $* failed; the whole output is in $PACKAGES_LOG" >&2
        return 1
    fi
}

need_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing ${#missing[@]} packages: ${missing[*]} (output in $PACKAGES_LOG)"
    apt_quietly update
    apt_quietly install -y --no-install-recommends "${missing[@]}"
}

# libwayland-dev and Qt's private headers: the program settles Qt's Wayland
# connection before it shuts down (app/waylandreaders.cpp).
BUILD_PACKAGES=(cmake make g++ libboost-dev qtbase5-dev qtbase5-private-dev libwayland-dev)
# What bench/ builds with: Google Benchmark, and Xlib with Xft for the raw X window.
BENCH_PACKAGES=(libbenchmark-dev libx11-dev libxft-dev)
# Tools that build and check the Debian package, the desktop files and the
# program's hardening (hardening-check is in devscripts).
PACKAGING_TEST_PACKAGES=(dpkg-dev desktop-file-utils appstream lintian devscripts)
# The end-to-end tests on Wayland: the compositor and Qt's Wayland platform plug-ins.
WAYLAND_TEST_PACKAGES=(weston qtwayland5 qt6-wayland)

# Debian's multiarch: i386 packages become installable once the architecture is added.
need_i386_architecture() {
    dpkg --print-foreign-architectures | grep -qx i386 && return 0
    echo "Adding the i386 architecture"
    as_root dpkg --add-architecture i386
    apt_quietly update
}

I386_PACKAGES=(g++-i686-linux-gnu qtbase5-dev:i386 qtbase5-private-dev:i386 libwayland-dev:i386 libboost-dev:i386)
WINDOWS_PACKAGES=(g++-mingw-w64-i686 wine wine32:i386)
