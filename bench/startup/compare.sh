#!/usr/bin/env bash
# Start-up side by side: a bare Qt Widgets window of 393 x 752 against the client, each started
# under Xvfb with a fresh HOME, alternately. Measures the time from exec to the first painted frame
# and the resident memory a few seconds later; prints the medians and the client/bare ratios.
# A second yardstick, the bare window with one line of text that loads the TLS libraries after its
# first frame, shows what any window pays that draws text and makes one https request; a third one
# also makes that request (the client makes its service requests after its first frame too).
# With --entries, the client is also started over stores whose subscription holds that many entries
# (alternately with the others), and the script prints its first frame and the memory it adds
# against the store of 200 entries, with the store's added bytes.
#   bench/startup/compare.sh [RUNS] [--no-keys] [--entries 10000,50000]
# Needs a release build of the client (scripts/run.sh or `cmake --preset release` and
# `cmake --build --preset release --target kelmovpn kelmovpn_native kelmovpn-cli`).
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-7}
shift || true
keys=1
sizes=()
while (($#)); do
  case "$1" in
    --no-keys) keys=0 ;;
    --entries) IFS=, read -ra sizes <<<"$2"; shift ;;
  esac
  shift
done
preset=${KELMO_PRESET:-release}  # a debug build gives memory figures of the same kind, not times
build=build/$preset
settle=${KELMO_SETTLE_SECONDS:-3}

cmake --build --preset "$preset" -j "${KELMO_JOBS:-2}" --target kelmovpn kelmovpn_native kelmovpn-cli >/dev/null
work=$(mktemp -d)
xvfb=""
trap '[[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
g++ -O2 -std=c++17 -fPIC bench/startup/bare_window.cpp -o "$work/bare" $(pkg-config --cflags --libs Qt6Widgets)
g++ -O2 -std=c++17 -fPIC -DTEXT_AND_TLS bench/startup/bare_window.cpp -o "$work/text" \
  $(pkg-config --cflags --libs Qt6Widgets Qt6Network)
g++ -O2 -std=c++17 -fPIC -DTEXT_AND_TLS -DTEXT_AND_REQUEST bench/startup/bare_window.cpp -o "$work/request" \
  $(pkg-config --cflags --libs Qt6Widgets Qt6Network)
if ((keys)); then bench/startup/make_store.sh "$build/kelmovpn-cli" "$work/store.json"; fi
for size in "${sizes[@]}"; do bench/startup/make_store.sh "$build/kelmovpn-cli" "$work/store-$size.json" "$size"; done

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done

# run NAME PROGRAM [STORE]: prints "milliseconds-to-first-frame resident-KiB"
run() {
  local home="$work/home-$RANDOM$RANDOM" mark="$work/frame" start pid frame rss
  mkdir -p "$home/.local/share/kelmovpn" "$home/Documents"
  [[ -n "${3:-}" && -f "$3" ]] && cp "$3" "$home/.local/share/kelmovpn/shared_preferences.json"
  rm -f "$mark"
  start=$(date +%s%3N)
  (cd "$(dirname "$2")" && HOME="$home" XDG_RUNTIME_DIR="$home" XDG_CONFIG_HOME="$home/.config" \
     XDG_DATA_HOME="$home/.local/share" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
     KELMO_FIRST_FRAME_FILE="$mark" exec "$2") >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 400); do [[ -s "$mark" ]] && break; sleep 0.025; done
  frame=$(( $(cat "$mark") - start ))
  sleep "$settle"
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  echo "$frame $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

client=$(realpath "$build/kelmovpn")
: >"$work/bare.txt"; : >"$work/client.txt"; : >"$work/text.txt"; : >"$work/request.txt"
for size in "${sizes[@]}"; do : >"$work/client-$size.txt"; done
for i in $(seq "$runs"); do
  run bare "$work/bare" >>"$work/bare.txt"
  run client "$client" "$work/store.json" >>"$work/client.txt"
  run text "$work/text" >>"$work/text.txt"
  run request "$work/request" >>"$work/request.txt"
  for size in "${sizes[@]}"; do run client "$client" "$work/store-$size.json" >>"$work/client-$size.txt"; done
done
# compare NAME: the client's medians against the yardstick NAME's, with the ratios
compare() {
  local frame rss client_frame client_rss
  frame=$(cut -d' ' -f1 "$work/$1.txt" | median)
  rss=$(cut -d' ' -f2 "$work/$1.txt" | median)
  client_frame=$(cut -d' ' -f1 "$work/client.txt" | median)
  client_rss=$(cut -d' ' -f2 "$work/client.txt" | median)
  printf 'first frame  %s %6s ms   client %6s ms   ratio %.2f\n' "$1" "$frame" "$client_frame" \
    "$(echo "$client_frame / $frame" | bc -l)"
  printf 'memory       %s %6s KiB  client %6s KiB  ratio %.2f\n' "$1" "$rss" "$client_rss" \
    "$(echo "$client_rss / $rss" | bc -l)"
}
echo "runs: $runs, keys in the store: $((keys ? 3 : 0))"
compare bare
echo "against the bare window with a line of text and TLS loaded:"
compare text
echo "against the same window making one https request after its first frame:"
compare request
for size in "${sizes[@]}"; do
  frame=$(cut -d' ' -f1 "$work/client.txt" | median)
  rss=$(cut -d' ' -f2 "$work/client.txt" | median)
  big_frame=$(cut -d' ' -f1 "$work/client-$size.txt" | median)
  big_rss=$(cut -d' ' -f2 "$work/client-$size.txt" | median)
  added=$(( ($(stat -c %s "$work/store-$size.json") - $(stat -c %s "$work/store.json")) / 1024 ))
  echo "a subscription of $size entries instead of 200 (the store $added KiB larger):"
  printf '  first frame  %6s ms instead of %6s ms   ratio %.2f\n' "$big_frame" "$frame" \
    "$(echo "$big_frame / $frame" | bc -l)"
  printf '  memory       %6s KiB more                 %.2f x the added store bytes\n' "$((big_rss - rss))" \
    "$(echo "($big_rss - $rss) / $added" | bc -l)"
done
