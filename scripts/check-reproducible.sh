#!/usr/bin/env bash
# Builds the release files twice from this source tree and checks that both
# builds give the same bytes: the Linux program and its Debian package, the
# program with debugging information (which holds source paths), and
# addrcheck.exe, its zip, its installer and their bill of materials with the
# static Qt for Windows (built once and cached, see
# scripts/build-static-qt.sh), unsigned: a signature holds its own time and
# the certificate. The two builds differ in
# what must not matter: the build folder's name and depth, the time, and the
# umask.
# SOURCE_DATE_EPOCH is left unset, so that the packages take the last
# commit's time. On a difference, diffoscope shows where the files differ.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

need_packages_of reproducible
windows_qt
root=build/reproducible
rm -rf "$root"

# build DIR UMASK: the release presets (what scripts/run.sh and
# scripts/build-windows.sh build) in DIR, with UMASK.
build() (
    local dir=$1
    umask "$2"
    unset SOURCE_DATE_EPOCH ADDRCHECK_SIGN_CERT ADDRCHECK_SIGN_KEY ADDRCHECK_SIGN_TIMESTAMP_URL
    echo "=== $dir (umask $2, $(date -u +%T)) ==="
    cmake --preset release -B "$dir/linux"
    cmake --build "$dir/linux" --parallel "$(nproc)"
    cpack --config "$dir/linux/CPackConfig.cmake" -B "$dir/linux/packages"
    cmake --preset release-debuginfo -B "$dir/linux-debuginfo"
    cmake --build "$dir/linux-debuginfo" --parallel "$(nproc)" --target addrcheck
    cmake --preset windows-release -B "$dir/windows"
    cmake --build "$dir/windows" --parallel "$(nproc)"
    cpack --config "$dir/windows/CPackConfig.cmake" -B "$dir/windows/packages"
)

first=$root/first
second=$root/second/in/a/deeper/folder
build "$first" 022
sleep 2
build "$second" 077

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$first/linux/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
files=(
    linux/app/addrcheck
    "linux/packages/addrcheck_${version}_${arch}.deb"
    linux-debuginfo/app/addrcheck
    windows/app/addrcheck.exe
    "windows/packages/addrcheck-${version}-win32.zip"
    "windows/packages/addrcheck-${version}-win32-setup.exe"
    "windows/packages/addrcheck-${version}-win32.cdx.json"
    windows/packages/SHA256SUMS
)
status=0
echo "=== SHA-256 ==="
for file in "${files[@]}"; do
    a=$(sha256sum <"$first/$file" | cut -d' ' -f1)
    b=$(sha256sum <"$second/$file" | cut -d' ' -f1)
    if [ "$a" = "$b" ]; then
        echo "same       $a  $file"
    else
        echo "DIFFERENT  $a  $first/$file"
        echo "           $b  $second/$file"
        diffoscope --text - --max-report-size 200000 --max-page-size 200000 "$first/$file" "$second/$file" | head -n 200 || true
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "both builds gave the same ${#files[@]} files"
exit "$status"
