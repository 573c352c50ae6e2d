#!/usr/bin/env bash
# Builds the Debian package of Kelmo VPN and checks it (desktop-file-validate, appstreamcli
# validate, lintian: an error fails). Installs what it needs first (scripts/setup.sh --package).
#   scripts/package.sh                         the program's release build (the app preset, as
#                                              scripts/run.sh builds it) -> build/app/kelmovpn_<version>_<arch>.deb
#   KELMO_CORES_DIR=DIR scripts/package.sh     with the xray and sing-box of DIR; the package's
#                                              post-install step then grants sing-box VPN mode's rights
#   scripts/package.sh --build-dir DIR --out DIR   packages an existing build (the suite's test does,
#                                              with --skip-without-tools: exit 77 without the tools)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=""
out_dir=""
skip_without_tools=0
while (($#)); do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --out) out_dir="$2"; shift 2 ;;
    --skip-without-tools) skip_without_tools=1; shift ;;
    *) echo "usage: scripts/package.sh [--build-dir DIR] [--out DIR] [--skip-without-tools]" >&2; exit 2 ;;
  esac
done

if ((skip_without_tools)); then
  for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli lintian; do
    command -v "$tool" >/dev/null || { echo "package: $tool is not installed; skipped"; exit 77; }
  done
fi

if [[ -z "$build_dir" ]]; then
  bash scripts/setup.sh --package
  build_dir=build/app
  cmake --preset app -DKELMO_CORES_DIR="${KELMO_CORES_DIR:-}" >/dev/null
  cmake --build --preset app -j "${KELMO_JOBS:-2}"
fi
out_dir="${out_dir:-$build_dir}"
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)

(cd "$build_dir" && cpack -G DEB -B "$out_dir" >/dev/null)
rm -rf "$out_dir/_CPack_Packages"
deb=$(ls -t "$out_dir"/kelmovpn_*.deb | head -n 1)
echo "package: $deb"

# The checks run on what the package holds.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|'
desktop-file-validate "$tree/usr/share/applications/kelmovpn.desktop"
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
# Root runs lintian as well as anyone; errors fail, warnings are shown.
lintian --allow-root --fail-on error --no-tag-display-limit "$deb"
echo "package: checks passed"
