#!/usr/bin/env bash
# Tries the README's first command and the package on fresh Debian 12 systems, as a newcomer's
# machine would be: nothing installed but a minimal Debian (debootstrap, made once and kept in a cache
# folder), the committed tree copied in, the machine's compiler cache lent so that only the packages
# are fetched for real. Needs root (chroot, mounts) and the Debian archive.
#   scripts/fresh-check.sh            both checks below
#   scripts/fresh-check.sh run        scripts/run.sh until the client has been running 10 s (offscreen)
#   scripts/fresh-check.sh package    scripts/package.sh there, then the package installed on another
#                                     fresh system with apt-get, started by an ordinary user on an X
#                                     display, compared with the build tree's window, and purged
# KELMO_FRESH_CACHE (default /var/cache/kelmovpn-fresh) keeps the base system; the screenshots and
# the logs go to build/fresh-check/.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
what=${1:-all}
case "$what" in all|run|package) ;; *) echo "usage: scripts/fresh-check.sh [run|package]" >&2; exit 2 ;; esac
[[ $(id -u) -eq 0 ]] || { echo "fresh-check: needs root (chroot and mounts)" >&2; exit 2; }
git rev-parse --verify -q HEAD >/dev/null || { echo "fresh-check: run it in the project's git checkout" >&2; exit 2; }
bash scripts/setup.sh --fresh-check

cache=${KELMO_FRESH_CACHE:-/var/cache/kelmovpn-fresh}
out=$top/build/fresh-check
rm -rf "$out"; mkdir -p "$out" "$cache"
base=$cache/base-bookworm
started=$SECONDS

if [[ ! -x $base/bin/bash ]]; then
  mirror=$(awk '/^URIs/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [[ -n $mirror ]] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  echo "fresh-check: making the base system (once)"
  rm -rf "$base.part"
  debootstrap --variant=minbase --include=ca-certificates bookworm "$base.part" ${mirror:+"$mirror"} \
    >"$out/debootstrap.log" 2>&1 || { tail -n 20 "$out/debootstrap.log" >&2; echo "fresh-check: debootstrap failed" >&2; exit 1; }
  mv "$base.part" "$base"
fi

systems=()
displays=()
# remove_system ROOT: unmounts everything below ROOT, deepest first, and only then deletes it (a bind
# mount still in place would let rm reach this machine's /dev or compiler cache).
remove_system() {
  local root=$1 m
  [[ -e $root ]] || return 0
  for m in $(awk -v r="$root/" 'index($2, r) == 1 {print $2}' /proc/mounts | sort -r); do umount -l "$m" 2>/dev/null || true; done
  if awk -v r="$root/" 'index($2, r) == 1 {found = 1} END {exit !found}' /proc/mounts; then
    echo "fresh-check: $root still has mounts; left in place" >&2; return 1
  fi
  rm -rf "$root"
}
finish() {
  local root pid
  for root in "${systems[@]}"; do
    # Whatever still runs inside a system ends with it.
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
      [[ $(readlink "/proc/$pid/root" 2>/dev/null) == "$root" ]] && kill -9 "$pid" 2>/dev/null || true
    done
  done
  for pid in "${displays[@]}"; do kill "$pid" 2>/dev/null || true; done
  for root in "${systems[@]}"; do remove_system "$root" || true; done
}
trap finish EXIT

# new_system NAME: a copy of the base with the kernel's file systems and the compiler cache, in
# $system (not printed: it must run in this shell, which keeps the list of systems to remove).
new_system() {
  local root=$cache/run-$1
  system=$root
  remove_system "$root"; cp -a "$base" "$root"; systems+=("$root")
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount -t proc proc "$root/proc"; mount --rbind /sys "$root/sys"; mount --make-rslave "$root/sys"
  mount --bind /dev "$root/dev"; mount --bind /dev/pts "$root/dev/pts"
  mkdir -p /root/.cache/ccache "$root/root/.cache/ccache"
  mount --bind /root/.cache/ccache "$root/root/.cache/ccache"
}
# inside ROOT COMMAND...: a login-less shell in the system, with a newcomer's environment.
inside() {
  local root=$1; shift
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    CCACHE_BASEDIR=/root/project "$@"
}
packages_in() { chroot "$1" dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed'; }
# fetched_in ROOT: what apt downloaded there, in MB, from its archive folder.
fetched_in() { du -sm "$1/var/cache/apt/archives" | cut -f1; }
# pid_in ROOT NAME: a process of that system whose program file is NAME.
pid_in() {
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    if [[ $(readlink "/proc/$pid/root" 2>/dev/null) == "$1" && $(basename "$(readlink "/proc/$pid/exe" 2>/dev/null)") == "$2" ]]; then
      echo "$pid"; return 0
    fi
  done
  return 1
}
# wait_running PID SECONDS ROOT NAME LIMIT: while PID (the command that starts it) lives, waits until a
# program NAME has run SECONDS in that system; false when PID ended or LIMIT seconds passed first.
wait_running() {
  local pid=$1 hold=$2 root=$3 name=$4 limit=$5 since="" program=""
  local deadline=$((SECONDS + limit))
  while ((SECONDS < deadline)); do
    kill -0 "$pid" 2>/dev/null || return 1
    if [[ -n $program ]] && kill -0 "$program" 2>/dev/null; then
      ((SECONDS - since >= hold)) && return 0
    elif program=$(pid_in "$root" "$name"); then
      since=$SECONDS
    fi
    sleep 1
  done
  return 1
}
with_project() { # with_project ROOT: the committed tree at /root/project
  mkdir -p "$1/root/project"
  git archive HEAD | tar -x -C "$1/root/project"
}

report=()
if [[ $what == all || $what == run ]]; then
  new_system run; a=$system
  with_project "$a"
  before=$(packages_in "$a")
  step=$SECONDS
  inside "$a" QT_QPA_PLATFORM=offscreen bash -c 'cd /root/project && exec scripts/run.sh' >"$out/run.log" 2>&1 &
  pid=$!
  if ! wait_running "$pid" 10 "$a" kelmovpn 4800; then
    tail -n 30 "$out/run.log" >&2
    echo "fresh-check: scripts/run.sh did not keep the client running 10 s on a fresh system" >&2
    exit 1
  fi
  took=$((SECONDS - step - 10))
  kill "$(pid_in "$a" kelmovpn)" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  report+=("run.sh on a fresh system: the client started after $((took / 60)) min $((took % 60)) s;" \
           "$(($(packages_in "$a") - before)) packages installed, $(fetched_in "$a") MB fetched")
  echo "fresh-check: ${report[*]: -2}"
fi

if [[ $what == all || $what == package ]]; then
  # The package is made on a fresh system too (scripts/package.sh installs what it needs).
  if [[ -z ${a:-} ]]; then new_system run; a=$system; with_project "$a"; fi
  step=$SECONDS
  if ! inside "$a" bash -c 'cd /root/project && scripts/package.sh' >"$out/package.log" 2>&1; then
    tail -n 30 "$out/package.log" >&2
    echo "fresh-check: scripts/package.sh failed on a fresh system" >&2
    exit 1
  fi
  deb=$(ls "$a"/root/project/build/app/kelmovpn_*.deb | head -n 1)
  cp "$deb" "$out/"
  report+=("package.sh: $(( (SECONDS - step) / 60)) min $(( (SECONDS - step) % 60)) s")

  # Installed with apt on a system that has nothing else: its dependencies must bring all it loads.
  new_system install; b=$system
  cp "$deb" "$b/tmp/"
  step=$SECONDS
  before=$(packages_in "$b")
  inside "$b" bash -c 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /tmp/kelmovpn_*.deb' \
    >"$out/install.log" 2>&1 || { tail -n 30 "$out/install.log" >&2; echo "fresh-check: the package did not install" >&2; exit 1; }
  report+=("the package installed in $((SECONDS - step)) s with $(($(packages_in "$b") - before)) packages, $(fetched_in "$b") MB fetched")
  chroot "$b" dpkg-query -W -f='${Depends}\n' kelmovpn >"$out/depends.txt"
  chroot "$b" dpkg -L kelmovpn >"$out/files.txt"
  # What the program and its modules and plugins would miss.
  chroot "$b" bash -c 'for f in /usr/bin/kelmovpn /usr/bin/kelmovpn-cli /usr/lib/kelmovpn/*.so /usr/lib/kelmovpn/lib_win/*.so \
      /usr/lib/x86_64-linux-gnu/qt6/plugins/{platforms/libqxcb.so,imageformats/libqwebp.so,tls/libqopensslbackend.so}; do
      [[ -e $f ]] || { echo "missing: $f"; continue; }; ldd "$f" | grep "not found" | sed "s|^|$f: |"; done' >"$out/ldd.txt"
  if [[ -s $out/ldd.txt ]]; then
    cat "$out/ldd.txt" >&2; echo "fresh-check: the installed program misses files" >&2; exit 1
  fi

  # One X display of this machine's, shared by both systems.
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1024x900x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
  displays+=($!)
  for root in "$a" "$b"; do mkdir -p "$root/tmp/.X11-unix"; mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"; done
  for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

  # shot ROOT USER PROGRAM NAME: starts the program there as USER, waits for its window to be drawn
  # and stay the same, saves it as NAME.png, and leaves the program running (its pid in shot_pid).
  shot() {
    local root=$1 user=$2 program=$3 name=$4 id="" previous="" now
    chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
      su - "$user" -c "DISPLAY=$display $program" >"$out/$name.log" 2>&1 &
    shot_pid=$!
    for _ in $(seq 300); do
      id=$(xwininfo -display "$display" -root -tree 2>/dev/null | awk '/"Kelmo VPN"/ && / [0-9]+x[0-9]+\+/ {print $1; exit}')
      [[ -n $id ]] && break
      sleep 0.2
    done
    [[ -n $id ]] || { cat "$out/$name.log" >&2; echo "fresh-check: $name showed no window" >&2; return 1; }
    # The window may be replaced while it starts (a first one mapped, then the final one): its id is
    # looked up again until two pictures of the same window are equal.
    for _ in $(seq 60); do
      sleep 0.5
      id=$(xwininfo -display "$display" -root -tree 2>/dev/null | awk '/"Kelmo VPN"/ && / [0-9]+x[0-9]+\+/ {print $1; exit}')
      [[ -n $id ]] || continue
      now=$(xwd -display "$display" -id "$id" -silent 2>/dev/null | md5sum || true)
      [[ $now == "$previous" ]] && break
      previous=$now
    done
    xwd -display "$display" -id "$id" -silent | convert xwd:- "$out/$name.png"
  }
  chroot "$a" useradd -m builder 2>/dev/null || true
  cp -a "$a/root/project/build/app" "$a/home/builder/app" && chroot "$a" chown -R builder: /home/builder/app
  shot "$a" builder /home/builder/app/kelmovpn build-tree
  kill "$shot_pid" 2>/dev/null || true; pkill -f -TERM /home/builder/app/kelmovpn 2>/dev/null || true
  wait "$shot_pid" 2>/dev/null || true
  chroot "$b" useradd -m user
  touch "$b/tmp/.started"
  shot "$b" user kelmovpn installed
  differ=$(compare -metric AE "$out/build-tree.png" "$out/installed.png" "$out/difference.png" 2>&1 || true)
  size=$(identify -format '%w×%h' "$out/installed.png")
  echo "fresh-check: installed window $size, $differ pixels differ from the build tree's"
  if [[ $(identify -format '%wx%h' "$out/installed.png") != $(identify -format '%wx%h' "$out/build-tree.png") ]] ||
     ! [[ $differ =~ ^[0-9]+$ ]] || ((differ > 0)); then
    echo "fresh-check: the installed client's window differs from the build tree's (see $out)" >&2; exit 1
  fi
  # Its files are the user's; nothing under the system's folders.
  for f in .local/share/kelmovpn/shared_preferences.json Documents/kelmovpn.log; do
    [[ -f $b/home/user/$f && $(chroot "$b" stat -c %U "/home/user/$f") == user ]] ||
      { echo "fresh-check: the installed client did not write ~/$f as the user" >&2; exit 1; }
  done
  written=$(find "$b/usr" "$b/etc" "$b/opt" "$b/var/lib/kelmovpn" -newer "$b/tmp/.started" \! -type d 2>/dev/null | sed "s|^$b||" || true)
  [[ -z $written ]] || { echo "fresh-check: the running client wrote outside the user's home:"; echo "$written"; exit 1; } >&2
  pkill -TERM -f '^kelmovpn$' 2>/dev/null || true
  kill "$shot_pid" 2>/dev/null || true; wait "$shot_pid" 2>/dev/null || true
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [[ $(readlink "/proc/$pid/root" 2>/dev/null) == "$b" && $(readlink "/proc/$pid/exe") == */kelmovpn ]] && kill "$pid"
  done
  # Purged, it leaves none of its files.
  inside "$b" bash -c 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kelmovpn' >>"$out/install.log" 2>&1
  left=$(while read -r f; do [[ -e $b$f && ! -d $b$f ]] && echo "$f"; done <"$out/files.txt"; \
         [[ -e $b/usr/lib/kelmovpn ]] && echo /usr/lib/kelmovpn; true)
  [[ -z $left ]] || { echo "fresh-check: apt-get purge left:"; echo "$left"; exit 1; } >&2
  report+=("installed client: same window as the build tree's, files in the user's home, purge left nothing")
fi

printf 'fresh-check: %s\n' "${report[@]}"
echo "fresh-check: passed in $(( (SECONDS - started) / 60)) min $(( (SECONDS - started) % 60)) s"
