#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Kelmo VPN need.
# Idempotent: packages already present are skipped. `--windows` adds the cross compiler and wine.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins qt6-image-formats-plugins
  qcoro-qt6-dev nlohmann-json3-dev
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc
  libssh-dev libssl-dev libqrcodegencpp-dev
  # tests, benchmarks, fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libzbar-dev
  openssl openssh-server openssh-client clang libclang-rt-14-dev
  # the reference scores of the location search (tests/base/data, bench/fuzzy_vs_python.sh)
  python3-fuzzywuzzy python3-levenshtein
  # run time (system proxy through gsettings, TUN links, fonts for the offscreen platform)
  libglib2.0-bin gsettings-desktop-schemas iproute2 fonts-dejavu-core
  # the start-up benchmark (bench/startup/compare.sh)
  xvfb bc
)
if [[ "${1:-}" == "--windows" ]]; then
  packages+=(mingw-w64 wine64 wine)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
