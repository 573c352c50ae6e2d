#!/usr/bin/env bash
# Builds Kelmo VPN and starts it. Installs what it needs first (scripts/setup.sh).
# The client runs from the build folder, where lib_win/ holds the native helper library; put the
# cores (xray, sing-box) there too to connect.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The program, the command-line tool, the native helper library and the modules the program loads;
# neither the tests nor the benchmarks, whose packages setup.sh installs only with --test.
cmake --preset app >/dev/null
cmake --build --preset app -j "${KELMO_JOBS:-2}"
cd build/app
exec ./kelmovpn "$@"
