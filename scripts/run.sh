#!/usr/bin/env bash
# Builds Kelmo VPN and starts it. Installs what it needs first (scripts/setup.sh).
# The client runs from the build folder, where lib_win/ holds the native helper library; put the
# cores (xray, sing-box) there too to connect.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
# Only the program and what it loads (the native helper library), not the tests and benchmarks.
cmake --build --preset release -j "${KELMO_JOBS:-2}" --target kelmovpn kelmovpn_native
cd build/release
exec ./kelmovpn "$@"
