# Sourced by the other scripts: the Debian packages that each configuration
# needs, installing the missing ones, and the static Qt for Windows.

# as_root COMMAND...: runs COMMAND as root, through sudo when not root already.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The program, by Qt (docs/building.md shows these two lists; tests/docs checks
# that it does). libwayland-dev and Qt's private headers: the program settles
# Qt's Wayland connection before it shuts down (app/waylandreaders.cpp);
# librsvg2-bin (rsvg-convert) makes the icon's sizes (icons/).
QT5_PACKAGES=(cmake make g++ libboost-dev qtbase5-dev qtbase5-private-dev libwayland-dev librsvg2-bin)
QT6_PACKAGES=(cmake make g++ libboost-dev qt6-base-dev qt6-base-private-dev libwayland-dev librsvg2-bin)
# The same with Qt 5 for 32-bit x86 Linux, on Debian's i386 multiarch.
I386_PACKAGES=(cmake make g++-i686-linux-gnu libboost-dev:i386 qtbase5-dev:i386 qtbase5-private-dev:i386
    libwayland-dev:i386 librsvg2-bin)
# 32-bit Windows: the toolchain file wants Wine, which runs the tests; the
# static Qt is built with MinGW from Debian's source package; the icon's .ico
# is made with icoutils' icotool. The downloads: the installer (NSIS), the
# notices, the installer's picture and the bill of materials (python3, with
# the SPDX licence and exception lists), signing (osslsigncode).
WINDOWS_PACKAGES=(cmake make libboost-dev g++-mingw-w64-i686 wine wine32:i386 librsvg2-bin icoutils nsis python3
    node-spdx-license-ids node-spdx-exceptions osslsigncode)
STATIC_QT_PACKAGES=(dpkg-dev make g++ perl python3 g++-mingw-w64-i686)
# What bench/ builds with (Google Benchmark, Xlib with Xft for the raw X
# window) and what bench/bench.py runs the programs in.
BENCH_PACKAGES=(libbenchmark-dev libx11-dev libxft-dev xvfb dbus-daemon python3 python3-xlib)
# The Linux tests: a private X server with D-Bus and the accessibility bus,
# strace, GLib's desktop entry launcher for Python, the packaging tools
# (hardening-check is in devscripts), weston, and the screen reader Orca with
# speech-dispatcher, whose dummy module speaks without sound.
LINUX_TEST_PACKAGES=(xvfb dbus-daemon libglib2.0-bin at-spi2-core python3 python3-xlib python3-pyatspi strace
    python3-gi gir1.2-glib-2.0 dpkg-dev desktop-file-utils appstream lintian devscripts weston
    orca speech-dispatcher)
# The desktops' own Wayland compositors, GNOME's mutter (its RemoteDesktop
# input and ScreenCast pictures need PipeWire, and GStreamer to read them)
# and KDE's KWin with its Breeze title bar; Xwayland for X11 programs on them;
# GNOME Shell, which tells the application of each window.
COMPOSITOR_TEST_PACKAGES=(mutter pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools kwin-wayland
    kwin-style-breeze xwayland gnome-shell)
# The Windows tests read the window from screenshots, with Wine's own fonts
# (which Wine only recommends); openssl makes a certificate to sign with;
# npm fetches CycloneDX's schemas, which python3-jsonschema validates the
# bill of materials against.
WINDOWS_TEST_PACKAGES=(xvfb python3 python3-xlib imagemagick tesseract-ocr fonts-wine fonts-liberation openssl
    npm python3-jsonschema)
# git gives the packages the last commit's time.
REPRODUCIBLE_PACKAGES=(git dpkg-dev diffoscope-minimal)

# packages NAME...: the packages that the presets (or the test command's
# script steps) NAME... need, one a line. Each of the test command's legs, the
# workflow presets, has its line here.
packages() {
    local name
    for name; do
        case $name in
            dev | release | release-debuginfo) printf '%s\n' "${QT6_PACKAGES[@]}" ;;
            qt5) printf '%s\n' "${QT5_PACKAGES[@]}" "${BENCH_PACKAGES[@]}" "${LINUX_TEST_PACKAGES[@]}" \
                "${COMPOSITOR_TEST_PACKAGES[@]}" qtwayland5 ;;
            qt6) printf '%s\n' "${QT6_PACKAGES[@]}" "${LINUX_TEST_PACKAGES[@]}" "${COMPOSITOR_TEST_PACKAGES[@]}" \
                qt6-wayland ;;
            asan) printf '%s\n' "${QT5_PACKAGES[@]}" "${LINUX_TEST_PACKAGES[@]}" "${COMPOSITOR_TEST_PACKAGES[@]}" \
                qtwayland5 ;;
            i386) printf '%s\n' "${I386_PACKAGES[@]}" "${LINUX_TEST_PACKAGES[@]}" ;;
            windows) printf '%s\n' "${WINDOWS_PACKAGES[@]}" "${STATIC_QT_PACKAGES[@]}" "${WINDOWS_TEST_PACKAGES[@]}" ;;
            windows-release) printf '%s\n' "${WINDOWS_PACKAGES[@]}" "${STATIC_QT_PACKAGES[@]}" ;;
            bench-qt5) printf '%s\n' "${QT5_PACKAGES[@]}" "${BENCH_PACKAGES[@]}" ;;
            bench-qt6) printf '%s\n' "${QT6_PACKAGES[@]}" "${BENCH_PACKAGES[@]}" ;;
            bench-windows) packages windows-release ;;
            static-qt) printf '%s\n' "${STATIC_QT_PACKAGES[@]}" ;;
            reproducible) packages release windows-release && printf '%s\n' "${REPRODUCIBLE_PACKAGES[@]}" ;;
            # The documented commands, as the test command runs them.
            run.sh) packages release && printf '%s\n' "${LINUX_TEST_PACKAGES[@]}" ;;
            build-windows.sh) packages windows-release && printf '%s\n' "${WINDOWS_TEST_PACKAGES[@]}" ;;
            bench.sh) packages bench-qt5 bench-qt6 bench-windows ;;
            *) echo "no package list for $name" >&2; return 1 ;;
        esac
    done | sort -u
}

# sudo resets the environment, so apt's settings go on its command line; the
# C locale keeps dpkg's lines that the progress counts untranslated.
APT_GET=(env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get -o DPkg::Lock::Timeout=600)

# apt's and dpkg's output goes to this log, and to the terminal only when they fail.
PACKAGES_LOG=$PWD/build/packages.log

# apt_quietly ARGS...: runs apt-get as root with its output in PACKAGES_LOG,
# and says every 20 s how far it got.
apt_quietly() {
    mkdir -p "$(dirname "$PACKAGES_LOG")"
    touch "$PACKAGES_LOG"
    local from=$SECONDS next=20 start total=0 pid status=0
    start=$(wc -l <"$PACKAGES_LOG")
    if [ "$1" = install ]; then
        total=$(apt-get -s "$@" 2>/dev/null | grep -c '^Inst ')
    fi
    as_root "${APT_GET[@]}" "$@" >>"$PACKAGES_LOG" 2>&1 &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        sleep 1
        ((SECONDS - from >= next)) || continue
        next=$((next + 20))
        if [ "$total" -gt 0 ]; then
            local log
            log=$(tail -n +"$((start + 1))" "$PACKAGES_LOG")
            echo "apt-get $1: $(grep -c '^Unpacking ' <<<"$log") of $total packages unpacked," \
                "$(grep -c '^Setting up ' <<<"$log") set up, $((SECONDS - from)) s" >&2
        else
            echo "apt-get $1: $((SECONDS - from)) s" >&2
        fi
    done
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 30 "$PACKAGES_LOG" >&2
        echo "apt-get $* failed; the whole output is in $PACKAGES_LOG" >&2
        return 1
    fi
}

# Debian's multiarch: i386 packages become installable once the architecture is added.
need_i386_architecture() {
    dpkg --print-foreign-architectures | grep -x i386 >/dev/null && return 0
    echo "Adding the i386 architecture" >&2
    as_root dpkg --add-architecture i386 && apt_quietly update
}

# need_packages PACKAGE...: installs those that are missing. When some have no
# installation candidate, it installs none, names them in MISSING_PACKAGES and
# fails. Messages go to stderr.
MISSING_PACKAGES=
need_packages() {
    local missing=() unavailable=() pkg provided
    MISSING_PACKAGES=
    # A name that an installed package provides counts as installed: a
    # Node.js from outside Debian's archive provides npm, which Debian's npm
    # package would conflict with.
    provided=$(dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' | sed -n 's/^ii *|//p' | tr ',' '\n' |
        sed 's/ *(.*//; s/^ *//')
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep 'ok installed' >/dev/null ||
            grep -x -F "$pkg" <<<"$provided" >/dev/null || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if printf '%s\n' "${missing[@]}" | grep ':i386$' >/dev/null; then
        need_i386_architecture || return 1
    fi
    echo "Updating the package lists (output in $PACKAGES_LOG)" >&2
    apt_quietly update || return 1
    # A package that the archive has shows a stanza; a virtual one or one
    # unknown to the archive shows none. grep reads to the end: with -q it
    # would stop at the first match, and apt-cache's SIGPIPE would fail the
    # pipeline under pipefail.
    for pkg in "${missing[@]}"; do
        apt-cache show --no-all-versions "$pkg" 2>/dev/null | grep '^Package:' >/dev/null || unavailable+=("$pkg")
    done
    if [ ${#unavailable[@]} -gt 0 ]; then
        MISSING_PACKAGES="${unavailable[*]}"
        echo "No installation candidate for: $MISSING_PACKAGES" >&2
        return 1
    fi
    echo "Installing ${#missing[@]} packages: ${missing[*]} (output in $PACKAGES_LOG)" >&2
    apt_quietly install -y --no-install-recommends "${missing[@]}"
}

# need_packages_of NAME...: need_packages for the lists of the presets NAME...
need_packages_of() {
    local list
    list=$(packages "$@") || return 1
    # shellcheck disable=SC2086 # one package a word
    need_packages $list
}

# preset_dir NAME: the build folder of the configure preset NAME
# (scripts/presets.cmake reads it from CMakePresets.json).
preset_dir() {
    cmake -P scripts/presets.cmake binary-dir "$1"
}

# workflow_presets: the workflow presets of CMakePresets.json, one a line.
workflow_presets() {
    cmake -P scripts/presets.cmake workflows
}

# windows_qt: exports ADDRCHECK_WINDOWS_QT, the static Qt that the Windows
# presets build against, building it the first time (scripts/build-static-qt.sh).
windows_qt() {
    ADDRCHECK_WINDOWS_QT=$(scripts/build-static-qt.sh) || return 1
    export ADDRCHECK_WINDOWS_QT
}
