#!/usr/bin/env bash
# The location search over the same 1,000 titles, ours (kelmo_fuzzy_search_bench, release build)
# against Python's fuzzywuzzy with python-Levenshtein (scripts/setup.sh installs both), query by
# query: checks that both order the titles alike, then prints the times and how many times faster
# ours is. Goals: at most 4 ms per query, at least 10x faster than Python. The goals are judged on
# CPU time, which other work on a shared machine does not inflate; real time is shown beside it.
#   bench/fuzzy_vs_python.sh
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build build/release -j "${KELMO_JOBS:-2}" --target kelmo_fuzzy_search_bench >/dev/null
bench=build/release/bench/kelmo_fuzzy_search_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/kelmo-fuzzy.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$bench" --print-titles >"$work/titles.txt"
"$bench" --print-order >"$work/order.txt"
if ! "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/ours.json" --benchmark_out_format=json >"$work/ours.txt" 2>&1; then
  cat "$work/ours.txt" >&2
  exit 1
fi

# The Debian packages live in the system Python, whatever python3 comes first on PATH.
/usr/bin/python3 - "$work" <<'EOF'
import json
import statistics
import sys
import time

from fuzzywuzzy import fuzz

work = sys.argv[1]
with open(f"{work}/titles.txt", encoding="utf-8") as f:
    titles = f.read().split("\n")[:-1]
orders = {}
with open(f"{work}/order.txt", encoding="utf-8") as f:
    for line in f.read().split("\n")[:-1]:
        query, order = line.split("\t")
        orders[query] = [int(i) for i in order.split()]
ours = {}
with open(f"{work}/ours.json", encoding="utf-8") as f:
    for run in json.load(f)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            ours[run["label"]] = (run["cpu_time"], run["real_time"])  # ms


def search(query):
    scores = [fuzz.WRatio(query.lower(), title.lower(), full_process=False) for title in titles]
    return sorted(range(len(titles)), key=lambda i: (-scores[i], -i))


same = True
worst_ms, worst_ratio = 0.0, float("inf")
print(f"{len(titles)} titles; median of 5 runs per query; CPU time (real time)")
print(f"{'query':<18}{'ours ms':>18}{'Python ms':>20}{'faster':>16}")
for query, order in orders.items():
    if search(query) != order:
        same = False
        print(f"{query}: the orders differ", file=sys.stderr)
    cpu, real = [], []
    for _ in range(5):
        cpu_start, real_start = time.process_time(), time.perf_counter()
        search(query)
        cpu.append((time.process_time() - cpu_start) * 1000)
        real.append((time.perf_counter() - real_start) * 1000)
    python_cpu, python_real = statistics.median(cpu), statistics.median(real)
    ours_cpu, ours_real = ours[query]
    worst_ms, worst_ratio = max(worst_ms, ours_cpu), min(worst_ratio, python_cpu / ours_cpu)
    print(f"{query:<18}{ours_cpu:>9.2f} ({ours_real:>6.2f}){python_cpu:>11.1f} ({python_real:>6.1f})"
          f"{python_cpu / ours_cpu:>7.0f}x ({python_real / ours_real:>4.0f}x)")
print(f"slowest query: {worst_ms:.2f} ms of CPU time per {len(titles)} titles (goal: at most 4 ms) -> "
      f"{'met' if worst_ms <= 4 else 'NOT met'}")
print(f"least speed-up: {worst_ratio:.0f}x in CPU time (goal: at least 10x) -> "
      f"{'met' if worst_ratio >= 10 else 'NOT met'}")
print(f"orders: {'the same as Python' if same else 'DIFFERENT from Python'}")
sys.exit(0 if same else 1)
EOF
