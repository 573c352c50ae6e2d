#!/usr/bin/env bash
# Makes the pictures under assets/ from their sources (the generated files are committed, so the
# program's build never runs this):
#   assets/source/pictures/*.txt   pixel art as text grids (palette.txt names the shared colours)
#   assets/source/flags/           the location → country code table and our own "no flag" drawing
# The flags are rendered from MIT-licensed SVG sets on the npm registry: country-flag-icons (3:2
# rectangles) and circle-flags (discs). The fonts come from scripts/fetch_fonts.sh.
#   scripts/make_assets.sh            pictures and flags
#   scripts/make_assets.sh pictures   only the pixel art and the desktop icons (no network)
#   scripts/make_assets.sh flags      only the flags
set -euo pipefail
cd "$(dirname "$0")/.."

what="${1:-all}"
case "$what" in
  all | pictures | flags) ;;
  *) echo "usage: scripts/make_assets.sh [pictures | flags]" >&2; exit 2 ;;
esac

rect_flags="country-flag-icons@1.6.20"
circle_flags="circle-flags@2.8.3"
# Flags are drawn 30 units high (45 × 30) in lists and 16 units across in buttons: rendered at
# twice that and more, lossy WebP keeps the 172 files small.
rect_size=90x60
circle_size=64
quality=90

tool_build=build/asset_maker
cmake -S tools/asset_maker -B "$tool_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tool_build" >/dev/null
tool="$tool_build/asset_maker"
export QT_QPA_PLATFORM=offscreen

if [[ "$what" != flags ]]; then
  sources=()
  for f in assets/source/pictures/*.txt; do
    [[ "$(basename "$f")" == palette.txt ]] || sources+=("$f")
  done
  "$tool" pixels assets/source/pictures/palette.txt assets "${sources[@]}"
  # The desktop's icon theme sizes of the program's icon (installed, not compiled in).
  "$tool" icons assets/app_icon.ico "assets/icons/hicolor/%1x%1/apps/kelmovpn.png" 16 24 32 48 64 128 256
fi

if [[ "$what" != pictures ]]; then
  command -v npm >/dev/null || { echo "make_assets: npm is needed for the flags (Debian: npm)" >&2; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # npm pack checks each tarball against the registry's integrity record.
  (cd "$work" && npm pack --silent "$rect_flags" "$circle_flags" >/dev/null)
  for tgz in "$work"/*.tgz; do
    mkdir -p "${tgz%.tgz}" && tar -xzf "$tgz" -C "${tgz%.tgz}"
  done
  rect_dir=$(echo "$work"/country-flag-icons-*/package)
  circle_dir=$(echo "$work"/circle-flags-*/package)
  rm -f assets/flags/*.webp assets/flags_circle/*.webp
  "$tool" flags assets/source/flags/locations.tsv "$rect_dir/3x2/%u.svg" "$circle_dir/flags/%l.svg" \
    assets/flags assets/flags_circle "$rect_size" "$circle_size" "$quality"
  cp "$rect_dir/LICENSE" assets/flags/LICENSE-country-flag-icons.txt
  cp "$circle_dir/LICENSE.md" assets/flags_circle/LICENSE-circle-flags.txt
fi
