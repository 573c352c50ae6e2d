#!/usr/bin/env bash
# Installs the Debian 12 packages Kelmo VPN needs. Idempotent: packages already present are skipped.
#   scripts/setup.sh             building and running only (scripts/run.sh)
#   scripts/setup.sh --test      and the tests, benchmarks and fuzzing (scripts/test.sh)
#   scripts/setup.sh --package   building and checking the .deb (scripts/package.sh)
#   scripts/setup.sh --windows   the test set, the cross compiler and wine (scripts/test.sh --windows)
#   scripts/setup.sh --fresh-check  what scripts/fresh-check.sh needs on this machine (debootstrap, an X
#                                server, screenshots)
# Options combine. Nothing installed for the tests starts a service, now or at boot: the tests start
# their own SSH server from its program file.
set -euo pipefail

build=(
  cmake ninja-build g++ pkg-config git ccache
  # the release build's linker, which lays out the code of the start together (src/CMakeLists.txt)
  lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins qt6-image-formats-plugins
  qcoro-qt6-dev nlohmann-json3-dev
  # the control API's messages (protobuf-lite, made by protoc at build time)
  libprotobuf-dev protobuf-compiler
  libssh-dev libssl-dev libqrcodegencpp-dev libzbar-dev
)
# The system proxy through gsettings, TUN links, fonts for the offscreen platform, the QR reader of
# pasted pictures.
run_time=(libglib2.0-bin gsettings-desktop-schemas iproute2 fonts-dejavu-core libzbar0)
package=(
  # scripts/package.sh: dpkg-shlibdeps and the package's checks
  dpkg-dev file desktop-file-utils appstream lintian
)
test=(
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # the fake core's control API is a gRPC C++ server; gRPC's Python server is a second, independent
  # peer of the client's control calls (tests/support/grpc_peer.py)
  libgrpc++-dev protobuf-compiler-grpc python3-grpcio python3-protobuf
  openssl openssh-server openssh-client clang libclang-rt-14-dev
  # the reference scores of the location search (tests/base/data, bench/fuzzy_vs_python.sh)
  python3-fuzzywuzzy python3-levenshtein
  # KDE's proxy settings (kwriteconfig5), the capability check (setcap), running as another user
  libkf5config-bin libcap2-bin util-linux
  # the start-up benchmark (bench/startup/compare.sh) and the start's functions (startup_symbols.sh)
  xvfb bc valgrind
  "${package[@]}"
)
# The Windows build: the cross compiler with POSIX threads, what the SDK's recipe needs
# (scripts/windows-sdk.sh), the installer's maker, wine and what the window's check under wine uses.
windows=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
  libgcrypt-mingw-w64-dev dpkg-dev autoconf automake libtool gettext autopoint nsis wine64 wine
  xvfb x11-utils x11-apps xdotool imagemagick trayer zstd)
fresh_check=(debootstrap git xvfb x11-apps x11-utils imagemagick)

packages=("${build[@]}" "${run_time[@]}")
for arg in "$@"; do
  case "$arg" in
    --test) packages+=("${test[@]}") ;;
    --package) packages+=("${package[@]}") ;;
    --windows) packages+=("${test[@]}" "${windows[@]}") ;;
    --fresh-check) packages+=("${fresh_check[@]}") ;;
    *) echo "usage: scripts/setup.sh [--test] [--package] [--windows] [--fresh-check]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    [[ " ${missing[*]-} " == *" $p "* ]] || missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# The SSH server is there for its program file only. Installed by us, it is not started by the
# install (package scripts ask policy-rc.d first; 101 means "not now") and is switched off for every
# boot afterwards; one the machine already had is left as it is.
ssh_server_new=0
if [[ " ${missing[*]} " == *" openssh-server "* ]]; then
  ssh_server_new=1
  if [[ ! -e /usr/sbin/policy-rc.d ]]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d >/dev/null
    $sudo chmod 755 /usr/sbin/policy-rc.d
    trap '$sudo rm -f /usr/sbin/policy-rc.d' EXIT
  fi
fi

$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"

if ((ssh_server_new)); then
  if command -v deb-systemd-helper >/dev/null; then
    $sudo deb-systemd-helper disable ssh.service ssh.socket >/dev/null 2>&1 || true
  fi
  # Masked as well, so that nothing else enables it by the way.
  $sudo mkdir -p /etc/systemd/system
  for unit in ssh.service ssh.socket; do
    [[ -e /etc/systemd/system/$unit ]] || $sudo ln -s /dev/null "/etc/systemd/system/$unit"
  done
  if command -v update-rc.d >/dev/null; then $sudo update-rc.d ssh disable >/dev/null 2>&1 || true; fi
fi
