#!/usr/bin/env bash
# Packs the Windows build's installed layout into the installer (packaging/windows/kelmovpn.nsi):
#   scripts/windows-installer.sh STAGE OUT.exe
# STAGE is what `cmake --install build/windows --prefix STAGE` laid out; needs nsis (setup.sh --windows).
set -euo pipefail
cd "$(dirname "$0")/.."
stage=$(cd "$1" && pwd)
out=$(mkdir -p "$(dirname "$2")" && cd "$(dirname "$2")" && pwd)/$(basename "$2")
[[ -f $stage/kelmovpn.exe && -f $stage/lib_win/kelmovpn.dll ]] || { echo "windows-installer: $stage is no installed layout" >&2; exit 1; }
version=$(sed -n 's/^project(KelmoVPN VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
makensis -V2 -NOCD -DSTAGE="$stage" -DVERSION="$version" -DOUTFILE="$out" packaging/windows/kelmovpn.nsi
echo "windows-installer: $out ($(du -h "$out" | cut -f1))"
