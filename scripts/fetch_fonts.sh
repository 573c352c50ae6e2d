#!/usr/bin/env bash
# Fetches the two interface fonts from the npm registry and writes assets/fonts/ (committed, so the
# build never needs the network):
#   kelmo       Tiny5 (SIL OFL 1.1), a pixel display face with Cyrillic, renamed to "kelmo"
#   robotoMono  Roboto Mono Regular and Bold (SIL OFL 1.1), renamed to "robotoMono"
# Needs npm and fontTools for /usr/bin/python3 (Debian: npm, python3-fonttools; installed if missing).
set -euo pipefail
cd "$(dirname "$0")/.."

tiny5="@expo-google-fonts/tiny5@0.4.0"
roboto_mono="@expo-google-fonts/roboto-mono@0.4.2"

missing=()
command -v npm >/dev/null || missing+=(npm)
/usr/bin/python3 -c 'import fontTools' 2>/dev/null || missing+=(python3-fonttools)
if ((${#missing[@]})); then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# npm pack checks each tarball against the registry's integrity record.
(cd "$work" && npm pack --silent "$tiny5" "$roboto_mono" >/dev/null)
for tgz in "$work"/*.tgz; do
  mkdir -p "${tgz%.tgz}" && tar -xzf "$tgz" -C "${tgz%.tgz}"
done
tiny5_dir=$(echo "$work"/expo-google-fonts-tiny5-*/package)
roboto_dir=$(echo "$work"/expo-google-fonts-roboto-mono-*/package)

out=assets/fonts
mkdir -p "$out"
prepare=assets/source/fonts/prepare_font.py
/usr/bin/python3 "$prepare" "$tiny5_dir/400Regular/Tiny5_400Regular.ttf" "$out/kelmo-Regular.ttf" kelmo Regular
/usr/bin/python3 "$prepare" "$roboto_dir/400Regular/RobotoMono_400Regular.ttf" "$out/robotoMono-Regular.ttf" robotoMono Regular
/usr/bin/python3 "$prepare" "$roboto_dir/700Bold/RobotoMono_700Bold.ttf" "$out/robotoMono-Bold.ttf" robotoMono Bold
cp "$tiny5_dir/LICENSE_FONT" "$out/LICENSE-kelmo.txt"
cp "$roboto_dir/LICENSE_FONT" "$out/LICENSE-robotoMono.txt"
echo "fonts: written to $out"
