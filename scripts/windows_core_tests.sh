#!/usr/bin/env bash
# Runs the core's Windows test programs (BUILD/core_tests/kelmo_*_tests.exe, see
# tests/windows/core_tests.cmake) under wine, one after the other, each within a time limit, and
# prints one line per program and at the end "N passed, M failed" (test cases; a program that
# crashed or ran out of time counts its unfinished case as failed). Exits non-zero on any failure.
#
# Usage: scripts/windows_core_tests.sh BUILD_DIR [gtest arguments...]
# Needs WINEPREFIX (a prefix made by `wineboot -i`; scripts/test_windows.sh makes a fresh one) and
# finds the SDK's DLLs through KELMO_WINSDK_PREFIXES (';'-separated) or the build's CMAKE_PREFIX_PATH.
set -uo pipefail
build=${1:?usage: windows_core_tests.sh BUILD_DIR [gtest arguments...]}
shift
build=$(cd "$build" && pwd)
limit=${KELMO_WINDOWS_TEST_LIMIT:-200}
[[ -n ${WINEPREFIX:-} ]] || { echo "windows_core_tests: WINEPREFIX is not set" >&2; exit 2; }

shopt -s nullglob
programs=("$build"/core_tests/kelmo_*_tests.exe)
if ((${#programs[@]} == 0)); then
  echo "windows_core_tests: no test programs in $build/core_tests" >&2
  echo "0 passed, 1 failed"
  exit 1
fi

# Where the DLLs are: the SDK's bin\ (Qt, libssh) and the cross compiler's run time.
prefixes=${KELMO_WINSDK_PREFIXES:-$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$build/CMakeCache.txt")}
libstdcxx=$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)
dirs=()
plugins=()
IFS=';' read -r -a sdk <<<"$prefixes"
for prefix in "${sdk[@]}"; do
  [[ -d $prefix/bin ]] && dirs+=("$prefix/bin")
  [[ -d $prefix/plugins ]] && plugins+=("$prefix/plugins")
done
dirs+=("$(dirname "$libstdcxx")" /usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/bin)
# Wine sees the Unix root as drive Z:.
windows_paths() { local IFS=';' out=() p; for p in "$@"; do out+=("Z:${p//\//\\}"); done; echo "${out[*]}"; }
export WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM=offscreen
WINEPATH=$(windows_paths "${dirs[@]}")
QT_PLUGIN_PATH=$(windows_paths "${plugins[@]}")

logs=$(mktemp -d "${TMPDIR:-/tmp}/kelmo-core-tests.XXXXXX")
trap 'rm -rf "$logs"' EXIT
passed=0 failed=0 skipped=0
for program in "${programs[@]}"; do
  name=$(basename "$program" .exe)
  log=$logs/$name.log
  started=$SECONDS status=0
  # Output into a file: wine's background processes can hold a pipe open.
  (cd "$build/core_tests" && timeout -k 10 "$limit" wine "$program" "$@" >"$log" 2>&1) || status=$?
  sed -i 's/\r$//' "$log"
  ok=$(grep -c '^\[       OK \] ' "$log")
  bad=$(grep -cE '^\[  FAILED  \] .+ \([0-9]+ ms\)$' "$log")
  skip=$(grep -cE '^\[  SKIPPED \] .+ \([0-9]+ ms\)$' "$log")
  runs=$(grep -c '^\[ RUN      \] ' "$log")
  note=""
  if ((status != 0)); then
    # A case that started and never ended crashed the program or ran out of time.
    if ((runs > ok + bad + skip)); then
      bad=$((bad + runs - ok - bad - skip))
      note=" ($(grep '^\[ RUN      \] ' "$log" | tail -n 1 | cut -c 14-) did not finish)"
    elif ((bad == 0)); then
      bad=1
      note=" (the program failed outside its cases)"
    fi
    ((status == 124 || status == 137)) && note="$note, out of time after ${limit} s"
  fi
  passed=$((passed + ok)) failed=$((failed + bad)) skipped=$((skipped + skip))
  echo "$name: $ok passed, $bad failed, $skip skipped in $((SECONDS - started)) s, exit status $status$note"
  if ((bad > 0)); then
    # The failures' own lines, for the CI log.
    grep -vE '^\[ +(OK|RUN) +\]|^\[----------\]|^\[==========\]' "$log" | tail -n 200 >&2
  fi
  if ((skip > 0)); then
    awk '/: Skipped$/ {getline reason; print "  skipped: " reason}' "$log" | sort -u
  fi
done
echo "$skipped skipped (named above with their reasons)"
echo "$passed passed, $failed failed"
((failed == 0))
