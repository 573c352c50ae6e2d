#!/usr/bin/env bash
# Writes a preferences file holding three keys — two pasted single links and a subscription of
# ENTRIES entries (200 by default) — in the client's stored form, made by the client's own code
# (kelmovpn-cli extract).
#   make_store.sh CLI OUT_FILE [ENTRIES]
set -euo pipefail
cli=$1 out=$2 entries=${3:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
user=2f0b7c0e-5a3d-4c1e-9d1e-6b8a1c2d3e4f
link() {  # link N TITLE
  echo "vless://$user@h$1.example:443?security=reality&sni=www.example.com&fp=chrome&pbk=Q9z1sGkQvG0rj0l0nQ5zV6dZ2E7Yk3b9cWd8uXfHnA&sid=ab12&type=tcp&flow=xtls-rprx-vision#$2"
}
countries=(Germany Netherlands Finland Poland France Sweden Latvia Turkey Japan Kazakhstan)
for i in $(seq 1 "$entries"); do
  link "$i" "${countries[$((i % 10))]}%20$i"
done | base64 -w0 > "$work/subscription"
link 901 "Frankfurt" > "$work/one"
link 902 "Helsinki" > "$work/two"
for f in one two subscription; do
  "$cli" extract "@$work/$f" >"$work/$f.json" 2>/dev/null
done
python3 - "$out" "$work"/{one,two,subscription}.json <<'PY'
import json, sys
out, *files = sys.argv[1:]
parsed = [json.load(open(f)) for f in files]
titles = ["Home", "Work", "Subscription"]
for key, title in zip(parsed, titles):
    key["title"] = title
# The third stands for a subscription; its link is never fetched during the measurement.
parsed[2]["subscriptionLink"] = "https://subscription.invalid/sub/1"
with open(out, "w") as f:
    json.dump({"vpn-keys-new": json.dumps(parsed, ensure_ascii=False, separators=(",", ":"))}, f,
              ensure_ascii=False)
PY
