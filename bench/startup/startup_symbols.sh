#!/usr/bin/env bash
# Writes the list of the client's functions that run while it starts and idles with the start-up
# benchmark's store (cmake/startup_symbols.txt), in the order the release build's linker lays them
# out first. Only the code of the first frame and the idle window then shares the pages the
# kernel maps at start; the screens opened later stay out of memory until they open.
# A stale list costs memory, never correctness: run it again after large changes of the start.
#   bench/startup/startup_symbols.sh [SECONDS]
# Needs a release build (`cmake --preset release && cmake --build --preset release`), Xvfb and
# valgrind.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-20}
build=build/${KELMO_PRESET:-release}
out=cmake/startup_symbols.txt
cmake --build "$build" -j "${KELMO_JOBS:-2}" --target kelmovpn kelmovpn_native kelmovpn-cli >/dev/null
client=$(realpath "$build/kelmovpn")

work=$(mktemp -d)
xvfb="" pid=""
trap '[[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null; [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
bench/startup/make_store.sh "$build/kelmovpn-cli" "$work/store.json"
home="$work/home"
mkdir -p "$home/.local/share/kelmovpn" "$home/Documents"
cp "$work/store.json" "$home/.local/share/kelmovpn/shared_preferences.json"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done

(cd "$(dirname "$client")" && HOME="$home" XDG_RUNTIME_DIR="$home" XDG_CONFIG_HOME="$home/.config" \
   XDG_DATA_HOME="$home/.local/share" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
   exec valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/calls" "$client") \
   >/dev/null 2>&1 &
pid=$!
sleep "$seconds"
callgrind_control -d "$pid" >/dev/null
for _ in $(seq 100); do compgen -G "$work/calls.*" >/dev/null && break; sleep 0.1; done
sleep 1  # the dump is written at once; give it a moment to be complete
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""

# Every function of the client's own file that ran, named as its symbol; callgrind names a file
# and a function in full once and then by its number, "(N)".
awk -v client="$client" '
  function named(line, kind,   id, rest) {
    if (!match(line, /^\([0-9]+\)/)) return line
    id = substr(line, 2, RLENGTH - 2); rest = substr(line, RLENGTH + 1); sub(/^ /, "", rest)
    if (rest != "") names[kind, id] = rest
    return names[kind, id]
  }
  FNR == 1 { split("", names) }
  /^c?ob=/ { name = named(substr($0, index($0, "=") + 1), "ob"); if ($0 ~ /^ob=/) ob = name; next }
  /^cfn=/  { named(substr($0, 5), "fn"); next }
  /^fn=/   { fn = named(substr($0, 4), "fn"); sub(/\047[0-9]+$/, "", fn)
             if (ob == client && !(fn in seen)) { seen[fn] = 1; print fn } }
' "$work"/calls.* | grep -v -e '^(' -e '^0x' | sort >"$out"
echo "$(wc -l <"$out") functions in $out"
