#!/usr/bin/env bash
# Builds Kelmo VPN and runs every test. Installs what it needs first (scripts/setup.sh --test).
#   scripts/test.sh             the Linux suite
#   scripts/test.sh --windows   the Linux suite, then the Windows cross-build and its test under wine
#   scripts/test.sh --windows-only   only the Windows part (scripts/test_windows.sh)
#   KELMO_PRESET=asan scripts/test.sh   the same under AddressSanitizer + UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

windows=0
linux=1
for arg in "$@"; do
  case "$arg" in
    --windows) windows=1 ;;
    --windows-only) windows=1 linux=0 ;;
    *) echo "usage: scripts/test.sh [--windows | --windows-only]" >&2; exit 2 ;;
  esac
done

if ((windows)); then bash scripts/setup.sh --windows; else bash scripts/setup.sh --test; fi

if ((linux)); then
  preset="${KELMO_PRESET:-debug}"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "${KELMO_JOBS:-2}"
  (export QT_QPA_PLATFORM=offscreen; ctest --preset "$preset" --output-on-failure -j "${KELMO_JOBS:-2}")
fi
if ((windows)); then
  bash scripts/test_windows.sh
fi
