#!/usr/bin/env bash
# Builds the Windows x64 SDK that the Windows client is cross-built against, from Debian 12's own
# source packages and its mingw-w64 (POSIX threads): Qt (qtbase with the Schannel TLS backend, the
# WebP plugin of qtimageformats), QCoro, nlohmann-json, qrcodegen, libssh over libgcrypt, protobuf-lite,
# zbar and GoogleTest. Sources come through a private apt state, so the system's apt is untouched.
#
#   scripts/windows-sdk.sh          build what is missing, then print the SDK's prefixes
#   scripts/windows-sdk.sh --env    the same, printed as KELMO_WINSDK_PREFIXES=... for eval
#
# It is built once into a cache folder named by the recipe's content (KELMO_WINSDK_DIR, default
# /var/cache/kelmovpn-winsdk) in two layers: qt-<hash> (scripts/windows-sdk/qt.sh and the toolchain)
# and libs-<hash> (scripts/windows-sdk/libs.sh, on top of that Qt). A layer whose recipe is unchanged is
# reused as it is; a changed one is built anew beside the old. Needs root for apt-get (sudo otherwise).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
recipe=$here/windows-sdk
mode=${1:-}

export KELMO_WINSDK_DIR=${KELMO_WINSDK_DIR:-/var/cache/kelmovpn-winsdk}
J=${KELMO_JOBS:-2}
hash_of() { cat "$@" | sha256sum | cut -c1-12; }
qt_key=$(hash_of "$recipe/toolchain.cmake" "$recipe/qt.sh")
libs_key=$(echo "$qt_key" | cat - "$recipe/libs.sh" "$recipe"/iconv/* | sha256sum | cut -c1-12)
qt_layer=$KELMO_WINSDK_DIR/qt-$qt_key
libs_layer=$KELMO_WINSDK_DIR/libs-$libs_key

if [[ ! -f $qt_layer/.complete || ! -f $libs_layer/.complete ]]; then
  sudo=""; [[ $(id -u) -eq 0 ]] || sudo=sudo
  need=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
        libgcrypt-mingw-w64-dev ninja-build cmake ccache qt6-base-dev qt6-base-dev-tools protobuf-compiler
        dpkg-dev autoconf automake libtool pkg-config gettext autopoint libgtest-dev)
  missing=()
  for p in "${need[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    $sudo apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
  fi
  mkdir -p "$KELMO_WINSDK_DIR"/{src,apt/lists/partial,logs}
  # Debian's source packages through an apt state of our own: never the system's lists or lock.
  mirror=$(awk '/^URIs/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [[ -n $mirror ]] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list)
  echo "deb-src $mirror bookworm main" >"$KELMO_WINSDK_DIR/apt/src.list"
  echo "deb-src $mirror trixie main" >"$KELMO_WINSDK_DIR/apt/src-next.list"
  export KELMO_WINSDK_MIRROR=$mirror
fi

# Helpers for the layer recipes.
apt_state() { # apt_state LIST -> options of a private apt state
  echo "-o Dir::Etc::SourceList=$KELMO_WINSDK_DIR/apt/$1 -o Dir::Etc::SourceParts=/dev/null" \
       "-o Dir::State::Lists=$KELMO_WINSDK_DIR/apt/lists-${1%.list} -o Dir::State::Status=/dev/null"
}
fetch_source() { # fetch_source PACKAGE FOLDER [LIST]: Debian's source, unpacked once into src/FOLDER
  local list=${3:-src.list}
  [[ -d $KELMO_WINSDK_DIR/src/$2 ]] && return 0
  mkdir -p "$KELMO_WINSDK_DIR/apt/lists-${list%.list}/partial"
  # shellcheck disable=SC2046
  apt-get $(apt_state "$list") update -q >/dev/null
  (cd "$KELMO_WINSDK_DIR/src" && apt-get $(apt_state "$list") source --download-only -q "$1" >/dev/null 2>&1 || true
   local dsc; dsc=$(ls "$1"_*.dsc 2>/dev/null | head -n 1 || true)
   if [[ -n $dsc ]] && dpkg-source --no-check -x "$dsc" "$2" >/dev/null 2>&1; then exit 0; fi
   # Where only the upstream tarball is served, that is enough: Debian's changes are packaging.
   local orig; orig=$(ls "$1"_*.orig.tar.* | head -n 1)
   mkdir -p "$2" && tar -xf "$orig" -C "$2" --strip-components=1)
}
build_step() { # build_step LAYER NAME SOURCE cmake-args...: configure, build and install once
  local layer=$1 name=$2 source=$3; shift 3
  [[ -f $layer/.done-$name ]] && return 0
  local started=$SECONDS log=$KELMO_WINSDK_DIR/logs/$(basename "$layer")-$name.log
  echo "windows-sdk: building $name" >&2
  nice -n 10 cmake -S "$source" -B "$layer/build/$name" -G Ninja --toolchain "$qt_layer/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$layer/prefix" \
    -DCMAKE_PREFIX_PATH="$qt_layer/prefix;$libs_layer/prefix" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >"$log" 2>&1 &&
  nice -n 10 ninja -C "$layer/build/$name" -j "$J" >>"$log" 2>&1 &&
  ninja -C "$layer/build/$name" install >>"$log" 2>&1 || { tail -n 30 "$log" >&2; echo "windows-sdk: $name failed (see $log)" >&2; return 1; }
  rm -rf "$layer/build/$name"
  touch "$layer/.done-$name"
  echo "windows-sdk: $name built in $((SECONDS - started)) s" >&2
}
export -f apt_state fetch_source build_step
export qt_layer libs_layer J KELMO_WINSDK_PREFIXES="$qt_layer/prefix;$libs_layer/prefix"

for layer in "$qt_layer" "$libs_layer"; do
  [[ -f $layer/.complete ]] && continue
  started=$SECONDS
  mkdir -p "$layer/prefix"
  name=$(basename "$layer"); name=${name%-*}
  [[ $name == qt ]] && cp "$recipe/toolchain.cmake" "$qt_layer/toolchain.cmake"
  bash "$recipe/$name.sh" "$layer"
  rm -rf "$layer/build"
  touch "$layer/.complete"
  echo "windows-sdk: layer $(basename "$layer") built in $((SECONDS - started)) s ($(du -sh "$layer" | cut -f1))" >&2
done

if [[ $mode == --env ]]; then
  echo "KELMO_WINSDK_PREFIXES='$KELMO_WINSDK_PREFIXES'"
  echo "KELMO_WINSDK_TOOLCHAIN='$qt_layer/toolchain.cmake'"
else
  echo "$qt_layer/prefix"
  echo "$libs_layer/prefix"
fi
