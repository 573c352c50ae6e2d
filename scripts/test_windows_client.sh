#!/usr/bin/env bash
# The whole Windows client (scripts/test_windows.sh --client): cross-built for Windows x64 against the
# project's Windows SDK (scripts/windows-sdk.sh, from the machine's cache or built by its recipe), laid
# out as installed and packed into kelmovpn-setup.exe, then checked under wine in a fresh prefix:
#   - kelmovpn.dll exports exactly the functions of native/kelmovpn.h, and its check program passes;
#   - the test programs of tests/windows/ (the core's tests that need no Linux-only peer) pass;
#   - the installer installs silently, the installed client shows its window, connects in proxy mode
#     with the Windows fake core, sets and restores wine's proxy settings and quits from the tray, and the
#     uninstaller removes it (scripts/windows_gui_check.sh).
# Needs scripts/setup.sh --windows. Prints "N passed, M failed" at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=build/windows-client
started=$SECONDS

eval "$(bash scripts/windows-sdk.sh --env)"
export KELMO_WINSDK_PREFIXES
echo "windows: SDK ready after $((SECONDS - started)) s"

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -G Ninja --toolchain "$KELMO_WINSDK_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "-DCMAKE_PREFIX_PATH=$KELMO_WINSDK_PREFIXES" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
fi
cmake --build "$build" -j "${KELMO_JOBS:-2}"
echo "windows: cross-build done after $((SECONDS - started)) s"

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

# The installed layout and the installer made from it.
rm -rf "$build/stage"
cmake --install "$build" --strip --prefix "$top/$build/stage" >/dev/null
bash scripts/windows-installer.sh "$build/stage" "$build/kelmovpn-setup.exe"

# Wine in a fresh prefix that fetches nothing (no Mono, no Gecko), shows nothing, and sees no
# proxy from this environment (wine would report it as the system proxy). Its output goes to
# files: a pipe can be held open by wine's background processes.
work=$(mktemp -d "${TMPDIR:-/tmp}/kelmo-wine.XXXXXX")
chmod 755 "$work"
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

passed=0
failed=0
# check NAME COMMAND...: one part of the Windows check; its last line must be "N passed, 0 failed".
check() {
  local name=$1 status=0 last counts; shift
  local step=$SECONDS
  timeout 900 "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  wineserver -k >/dev/null 2>&1 || true
  cat "$work/$name.out"
  last=$(tail -n 1 "$work/$name.out" | tr -d '\r')
  echo "windows: $name ran in $((SECONDS - step)) s"
  if [[ $last =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
    passed=$((passed + BASH_REMATCH[1])); failed=$((failed + BASH_REMATCH[2]))
  fi
  if ((status != 0)) || ! [[ $last =~ ^[0-9]+\ passed,\ 0\ failed ]]; then
    echo "windows: $name failed (exit status $status); its error output:" >&2
    tail -n 40 "$work/$name.err" >&2
    ((failed > 0)) || failed=1
  fi
}

check native wine "$top/$build/lib_win/kelmovpn_win_check.exe"
check core-tests bash scripts/windows_core_tests.sh "$top/$build"
check gui bash scripts/windows_gui_check.sh "$build/kelmovpn-setup.exe" "$build/tests/fake_core/xray.exe"
echo "windows: whole Windows part $((SECONDS - started)) s"
echo "$passed passed, $failed failed"
((failed == 0))
