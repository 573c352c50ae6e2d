#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan; preset "fuzz") and runs each for a while.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 60 seconds for every target
# Targets are the names of fuzz/<name>_fuzz.cpp (link, extract_text, static_json, key_json).
# Findings (crash-*, leak-*, timeout-*) are written to build/fuzz/findings/<target>/; the grown
# corpus is kept in build/fuzz/corpus/<target>/, seeded from fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/*_fuzz.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name%_fuzz}")
  done
fi

bash scripts/setup.sh --test
cmake --preset fuzz >/dev/null
build_targets=()
for target in "${targets[@]}"; do build_targets+=("kelmo_${target}_fuzz"); done
cmake --build --preset fuzz -j "${KELMO_JOBS:-2}" --target "${build_targets[@]}"

status=0
for target in "${targets[@]}"; do
  corpus="build/fuzz/corpus/$target"
  findings="build/fuzz/findings/$target"
  mkdir -p "$corpus" "$findings"
  seeds=()
  if [[ -d "fuzz/corpus/$target" ]]; then seeds+=("fuzz/corpus/$target"); fi
  # Extraction reads whole subscription bodies: inputs of many thousand links must be reachable, so
  # that work growing faster than the input shows up as a timeout.
  max_len=65536
  if [[ "$target" == extract_text ]]; then max_len=2097152; fi
  echo "fuzz: $target for ${seconds}s (inputs up to $max_len bytes)"
  # -rss_limit_mb and -timeout turn runaway memory and hangs into findings too.
  if ! "build/fuzz/fuzz/kelmo_${target}_fuzz" "$corpus" "${seeds[@]}" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
      -artifact_prefix="$findings/" -print_final_stats=1; then
    echo "fuzz: $target FOUND A PROBLEM (see $findings)" >&2
    status=1
  fi
done
exit $status
