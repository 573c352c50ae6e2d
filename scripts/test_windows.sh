#!/usr/bin/env bash
# The Windows half of the tests (scripts/test.sh --windows runs it after the Linux suite).
#   scripts/test_windows.sh            the native helper library and its check program, cross-built with
#                                      mingw-w64 (cmake/mingw-w64.cmake) into build/windows/lib_win/; the
#                                      DLL's exports compared with native/kelmovpn.h; the check run under wine
#   scripts/test_windows.sh --client   the whole client for Windows x64 against the project's Windows SDK
#                                      (scripts/windows-sdk.sh), laid out as installed in build/windows-client/stage
#                                      and packed into build/windows-client/kelmovpn-setup.exe, then the same
#                                      checks under wine (not yet part of CI: see the README)
# Needs scripts/setup.sh --windows. Each run ends with a line "N passed, M failed".
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == --client ]]; then
  exec bash scripts/test_windows_client.sh
fi

build=build/windows
started=$SECONDS

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -G Ninja --toolchain cmake/mingw-w64.cmake -DKELMO_NATIVE_ONLY=ON \
    -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target kelmovpn_native kelmovpn_win_check -j "${KELMO_JOBS:-2}"
echo "windows: cross-build done in $((SECONDS - started)) s"

dll="$build/lib_win/kelmovpn.dll"
expected=$(grep -oP '^KELMOVPN_API\s[^(]*?\b\K\w+(?=\()' native/kelmovpn.h | sort | tr '\n' ' ')
exported=$(x86_64-w64-mingw32-objdump -p "$dll" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[/ {print $NF}' | sort | tr '\n' ' ')
if [[ "$exported" != "$expected" ]]; then
  echo "windows: kelmovpn.dll exports: $exported" >&2
  echo "windows: the header declares:   $expected" >&2
  exit 1
fi
echo "windows: kelmovpn.dll exports exactly the $(wc -w <<<"$expected") functions of kelmovpn.h"

# Wine in a fresh prefix that fetches nothing (no Mono, no Gecko), shows nothing, and sees no
# proxy from this environment (wine would report it as the system proxy). Its output goes to
# files: a pipe can be held open by wine's background processes.
work=$(mktemp -d "${TMPDIR:-/tmp}/kelmo-wine.XXXXXX")
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
export XDG_DATA_HOME="$work/xdg/data" XDG_CONFIG_HOME="$work/xdg/config" XDG_CACHE_HOME="$work/xdg/cache"
unset DISPLAY WAYLAND_DISPLAY http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
finish() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap finish EXIT

step=$SECONDS
if ! wine wineboot -i >"$work/wineboot.log" 2>&1; then
  cat "$work/wineboot.log" >&2
  echo "windows: creating the wine prefix failed" >&2
  exit 1
fi
echo "windows: wine prefix created in $((SECONDS - step)) s"

step=$SECONDS
status=0
timeout 600 wine "$PWD/$build/lib_win/kelmovpn_win_check.exe" >"$work/check.out" 2>"$work/check.err" || status=$?
wineserver -k >/dev/null 2>&1 || true
cat "$work/check.out"
echo "windows: check ran in $((SECONDS - step)) s (whole Windows part $((SECONDS - started)) s)"
last=$(tail -n 1 "$work/check.out" | tr -d '\r')
if ((status != 0)) || ! [[ "$last" =~ ^[0-9]+\ passed,\ 0\ failed$ ]]; then
  echo "windows: the check failed (exit status $status); its error output:" >&2
  cat "$work/check.err" >&2
  exit 1
fi
