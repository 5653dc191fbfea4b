#!/usr/bin/env bash
# Builds a static Qt 5 for 32-bit Windows (i686-w64-mingw32) from Debian's own
# qtbase source package, with only what addrcheck and its tests need, into a
# cache folder named after the Qt version, the target and the options. A
# complete cache is reused and never rebuilt. It prints the Qt prefix (for
# CMAKE_PREFIX_PATH) on stdout and nothing else there: everything else,
# package installs included, goes to stderr.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
exec 3>&1 1>&2

target=i686-w64-mingw32
options=(
    -opensource -confirm-license
    -xplatform win32-g++ -device-option CROSS_COMPILE=$target-
    -release -static -static-runtime
    -make libs
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz
    -no-opengl -no-dbus -no-icu
    # The source tarball lacks wintab.h.
    -no-feature-tabletevent
    # Modules that neither the program nor its tests use.
    -no-feature-network -no-feature-sql -no-feature-xml -no-feature-concurrent
    -no-feature-printer -no-feature-direct2d
    # For size: the program's window (a main window with a menu bar, a tool
    # bar, a status bar, a push button and a selectable label), its windows,
    # GIF, ICO and JPEG plug-ins, Qt Test and the standard command-line
    # options (-style fusion and windows, -stylesheet, -reverse, -session,
    # -qwindowicon ...) need none of the following.
    -optimize-size
    # Widgets: the Vista style, a plug-in that the program does not link.
    -no-feature-style-windowsvista
    # Widgets: dialogs.
    -no-feature-colordialog -no-feature-filedialog -no-feature-fontdialog -no-feature-inputdialog
    -no-feature-progressdialog -no-feature-errormessage -no-feature-messagebox -no-feature-wizard
    # Widgets: item views and the widgets that are built on them.
    -no-feature-itemviews -no-feature-filesystemmodel -no-feature-combobox -no-feature-completer
    -no-feature-undocommand -no-feature-calendarwidget -no-feature-datetimeedit
    # Widgets: text editing, graphics view and other containers and controls.
    -no-feature-lineedit -no-feature-spinbox -no-feature-keysequenceedit
    -no-feature-graphicsview -no-feature-mdiarea -no-feature-dockwidget -no-feature-tabbar
    -no-feature-toolbox -no-feature-splitter -no-feature-splashscreen -no-feature-lcdnumber
    -no-feature-dial -no-feature-commandlinkbutton -no-feature-radiobutton -no-feature-checkbox
    -no-feature-groupbox -no-feature-progressbar -no-feature-formlayout -no-feature-scroller
    # Gui: document formats, the PDF writer, pictures, animated images, tray icons.
    -no-feature-textodfwriter -no-feature-textmarkdownreader -no-feature-textmarkdownwriter
    -no-feature-pdf -no-feature-picture -no-feature-movie -no-feature-systemtrayicon
    -no-feature-desktopservices -no-feature-standarditemmodel -no-feature-validator
    # Core: encodings other than Unicode and the system's own, MIME types, time
    # zones, XML streams, processes, settings and IPC.
    -no-feature-codecs -no-feature-big_codecs -no-feature-mimetype -no-feature-timezone
    -no-feature-xmlstream -no-feature-process -no-feature-filesystemwatcher
    -no-feature-sharedmemory -no-feature-systemsemaphore -no-feature-statemachine
    -no-feature-proxymodel -no-feature-sha3-fast
    # The posix thread model, as the program's toolchain file: the win32 one
    # has no std::mutex, which Qt Test needs.
    QMAKE_CC=$target-gcc-posix QMAKE_CXX=$target-g++-posix
    QMAKE_LINK=$target-g++-posix QMAKE_LINK_C=$target-gcc-posix
)

log() { printf '[qt %s] %s\n' "$(date -u +%T)" "$*" >&2; }

cacheRoot=${XDG_CACHE_HOME:-$HOME/.cache}/addrcheck
mkdir -p "$cacheRoot"

need_packages_of static-qt
if ! grep -rqs '^\(deb-src\|Types:.*deb-src\)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # apt-get source needs a deb-src entry: the same archives as the deb ones,
    # in a file of its own.
    if [ -e /etc/apt/sources.list.d/debian.sources ]; then
        sources=/etc/apt/sources.list.d/addrcheck-deb-src.sources
        sed -n '/^Types:/,/^$/{s/^Types:.*/Types: deb-src/;p}' /etc/apt/sources.list.d/debian.sources \
            | as_root tee "$sources" >/dev/null
    else
        sources=/etc/apt/sources.list.d/addrcheck-deb-src.list
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | as_root tee "$sources" >/dev/null
    fi
    log "no deb-src entry was found: added $sources"
    apt_quietly update
fi

# The cache is keyed on the version of the source that apt-get source fetches,
# so that a Qt update in the archive builds a new Qt.
package=qtbase-opensource-src
version=$(apt-get source --print-uris -qq "$package" | sed -n "s/^'[^']*' ${package}_\(.*\)\.dsc .*/\1/p")
if [ -z "$version" ]; then
    echo "apt-get source finds no $package: is a deb-src entry for Debian's archive configured?" >&2
    exit 1
fi
# The key names the layout too: a Qt cached before its attributions were kept
# (addrcheck-qt-attributions.json, for the notices) is not reused.
hash=$(printf '%s\n' "${options[@]}" attributions | sha256sum | cut -c1-8)
prefix=$cacheRoot/qt-$version-$target-static-release-$hash

# One build at a time per cache folder; a second caller waits and reuses it.
exec 9>"$prefix.lock"
flock 9

if [ -e "$prefix/.complete" ]; then
    log "reusing $prefix"
    echo "$prefix" >&3
    exit 0
fi

# A broken or half-done tree is thrown away: reconfiguring an old tree makes
# make install rebuild everything.
work=$prefix.work
rm -rf "$work" "$prefix"
mkdir -p "$work/build"

# At most 8 jobs: build machines are often shared.
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
# The qmake bootstrap inside configure reads its parallelism from MAKEFLAGS.
export MAKEFLAGS=-j$jobs
started=$SECONDS

# Each step runs in a process group of its own, without the lock's descriptor,
# and is stopped with the script: an interrupted build must not run on and
# keep the lock.
running=
trap '[ -z "$running" ] || kill -- "-$running" 2>/dev/null' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

compiled() { find "$work/build" -name '*.o' | wc -l; }

# Said every 30 s while a step runs, given the step's time so far.
progress() { echo "$(compiled) objects, $1 s"; }

# objects_to_compile DIR: the objects in the OBJECTS lists of the Makefiles
# under DIR; of a Makefile with a .Release variant (-release builds only
# that), the variant's.
objects_to_compile() {
    local makefile
    find "$1" -name 'Makefile*' ! -name '*.Debug' | while read -r makefile; do
        [ -e "$makefile.Release" ] && continue
        awk '/^OBJECTS *=/ { on = 1; sub(/^OBJECTS *=/, "") }
             on { for (i = 1; i <= NF; i++) if ($i != "\\") n++; if ($NF != "\\") on = 0 }
             END { print n + 0 }' "$makefile"
    done | awk '{ n += $1 } END { print n + 0 }'
}

# The build's progress: objects compiled of those that the Makefiles list,
# and the time left at the rate so far.
build_progress() {
    local done=$(($(compiled) - compiledBefore))
    if ((done > 0 && done < total)); then
        echo "$done of $total objects compiled, $1 s, about $(($1 * (total - done) / done)) s left"
    else
        echo "$done of $total objects compiled, $1 s"
    fi
}

# step NAME COMMAND... [with PROGRESS set to a function of the elapsed time]
step() {
    local name=$1
    shift
    local from=$SECONDS
    log "$name ..."
    set -m
    "$@" >"$work/$name.log" 2>&1 3>&- 9>&- &
    running=$!
    set +m
    local next=30
    while kill -0 "$running" 2>/dev/null; do
        sleep 1
        if ((SECONDS - from >= next)); then
            log "$name: $("${PROGRESS:-progress}" $((SECONDS - from)))"
            next=$((next + 30))
        fi
    done
    local status=0
    wait "$running" || status=$?
    running=
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$work/$name.log" >&2
        log "$name failed, see $work/$name.log"
        exit 1
    fi
    log "$name done in $((SECONDS - from)) s"
}

fetch() {
    cd "$work" && apt-get source -qq "$package" &&
        [ "$(dpkg-parsechangelog -l "$package"-*/debian/changelog -S Version | sed "s/^[0-9]*://")" = "$version" ]
}
configure() {
    cd "$work/build" && "$(echo "$work/$package"-*/)configure" -prefix "$prefix" "${options[@]}"
}

log "building Qt $version for $target with $jobs jobs into $prefix"
step 1-fetch fetch
step 2-configure configure
# qmake writes the Makefiles of the subfolders only when make first enters
# them: those of src/ (all that -make libs builds) first, to count the objects.
step 3-makefiles make -C "$work/build" sub-src-qmake_all
# Which third-party code each library holds, from the Makefiles' object rules.
step 3-attributions /usr/bin/python3 -B scripts/qt-attributions.py "$(echo "$work/$package"-*/)" "$work/build" \
    "$package" "$version" "$work/attributions.json"
total=$(objects_to_compile "$work/build/src")
compiledBefore=$(compiled)
log "4-build: $total objects to compile"
PROGRESS=build_progress step 4-build make -C "$work/build"
log "4-build: $(($(compiled) - compiledBefore)) objects compiled"
step 5-install make -C "$work/build" install

printf '%s\n' "${options[@]}" >"$prefix/addrcheck-qt-options.txt"
cp "$work/attributions.json" "$prefix/addrcheck-qt-attributions.json"
touch "$prefix/.complete"
rm -rf "$work"
log "Qt ready in $((SECONDS - started)) s"
echo "$prefix" >&3
