#!/usr/bin/env bash
# The Windows client as a user meets it, under wine on an X display of its own:
#   scripts/windows_gui_check.sh SETUP.exe FAKE_XRAY.exe
# scripts/test_windows.sh runs it in its fresh wine prefix (WINEPREFIX and the rest set there). It
# installs with "kelmovpn-setup.exe /s", checks the files, the Start-menu entry and the registry, puts
# the Windows fake core in as lib_win\xray.exe, starts the installed client with a stored key for
# 127.0.0.1 in proxy mode, compares its window with the Linux build's in the same state, connects and
# disconnects with the card's button (the native library sets wine's proxy settings and restores
# them), quits from the tray and uninstalls; an install into a folder that cannot be made must fail
# with a non-zero exit code. The fake core's control API is answered by the Linux fake core, to which
# the Windows one relays (KELMO_FAKE_CORE_CONTROL). Screenshots go to build/windows/gui/.
# Needs xvfb, trayer, xdotool, imagemagick and the Linux build (KELMO_LINUX_BUILD, build/debug by
# default: kelmovpn, kelmovpn-cli, tests/kelmo_fake_core). Prints one line per check, then
# "N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."
top=$PWD
[[ $# -eq 2 ]] || { echo "usage: $0 SETUP.exe FAKE_XRAY.exe" >&2; exit 2; }
setup=$(realpath "$1")
fakeXray=$(realpath "$2")
linux=$(realpath "${KELMO_LINUX_BUILD:-build/debug}")
shots=$top/build/windows/gui
: "${WINEPREFIX:?set by scripts/test_windows.sh}"
export WINEDEBUG=${WINEDEBUG:--all}

work=$(mktemp -d "${TMPDIR:-/tmp}/kelmo-gui.XXXXXX")
mkdir -p "$shots"
pids=()
finish() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wineserver -k >/dev/null 2>&1
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap finish EXIT

passed=0
failed=0
ok() { echo "ok      $1"; passed=$((passed + 1)); }
bad() { echo "FAILED  $1: $2"; failed=$((failed + 1)); }
# check NAME CONDITION... : one line for a condition that holds or not.
check() { local name=$1; shift; if "$@"; then ok "$name"; else bad "$name" "${why:-condition not met}"; fi; why=; }
why=
# waitUntil SECONDS COMMAND...: polls COMMAND until it succeeds or the time is up.
waitUntil() {
  local limit=$((SECONDS + $1)); shift
  until "$@"; do
    ((SECONDS < limit)) || return 1
    sleep 0.2
  done
}
summary() {
  echo "$passed passed, $failed failed"
  exit $((failed > 0))
}
fatal() { bad "$1" "$2"; summary; }

for tool in Xvfb trayer xdotool import compare; do
  command -v "$tool" >/dev/null || fatal setup "$tool is missing (scripts/setup.sh --windows)"
done
for file in kelmovpn kelmovpn-cli tests/kelmo_fake_core; do
  [[ -x $linux/$file ]] || fatal setup "the Linux build has no $file (cmake --build --preset debug)"
done

# The registry as wine's server holds it now: REG KEY NAME prints the value's data ("" for the
# default value), or fails when it is absent.
reg() {
  local key=$1 name=$2 out
  if [[ -z $name ]]; then
    out=$(wine reg query "$key" /ve 2>/dev/null | tr -d '\r') || return 1
    name='(Default)'
  else
    out=$(wine reg query "$key" /v "$name" 2>/dev/null | tr -d '\r') || return 1
  fi
  grep -q "^    $name    REG_" <<<"$out" || return 1
  sed -n "s/^    $name    REG_[A-Z_]*    \?//p" <<<"$out" | head -n 1
}
regKeyExists() { wine reg query "$1" >/dev/null 2>&1; }
unixPath() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windowsVar() { wine cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }

# --- the display, with a system tray --------------------------------------------------------------
exec {displayFd}> "$work/display"
Xvfb -displayfd "$displayFd" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec {displayFd}>&-
waitUntil 20 test -s "$work/display" || fatal display "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
export DISPLAY=:$(head -n 1 "$work/display")
trayer --edge bottom --align right --widthtype request --height 32 --SetDockType false \
  --transparent false --tint 0xffffff >"$work/trayer.log" 2>&1 &
pids+=($!)
trayWindow() { xdotool search --classname '^trayer$' 2>/dev/null | head -n 1; }
trayShown() { [[ -n $(trayWindow) ]]; }
waitUntil 20 trayShown || fatal display "trayer did not start"
ok "display $DISPLAY with a system tray"

# --- install --------------------------------------------------------------------------------------
wineserver -k >/dev/null 2>&1
# The first wine program of a run may come up slowly; each folder is asked until wine answers.
knownFolder() { local value; value=$(windowsVar "$1"); [[ $value == [A-Za-z]:\\* ]] && printf '%s' "$value"; }
hasFolder() { [[ -n $(knownFolder "$1") ]]; }
waitUntil 60 hasFolder LOCALAPPDATA && waitUntil 60 hasFolder APPDATA || fatal install "wine names no %LOCALAPPDATA% or %APPDATA%"
local_app=$(knownFolder LOCALAPPDATA)
app_data=$(knownFolder APPDATA)
installDir="$local_app\\Programs\\Kelmo VPN"
installUnix=$(unixPath "$installDir")
appDataUnix=$(unixPath "$app_data")
shortcut="$appDataUnix/Microsoft/Windows/Start Menu/Programs/Kelmo VPN.lnk"
urlKey='HKCU\Software\Classes\vless'
uninstallKey='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KelmoVPN'
inetKey='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'

status=0
wine "$setup" /s >"$work/setup.log" 2>&1 || status=$?
why="exit code $status"; check "install: kelmovpn-setup.exe /s ends with 0" test "$status" -eq 0
installed() {
  local file
  for file in kelmovpn.exe kelmovpn-cli.exe uninstall.exe lib_win/kelmovpn.dll platforms/qwindows.dll Qt6Core.dll; do
    [[ -f $installUnix/$file ]] || { why="no $file in $installDir"; return 1; }
  done
}
check "install: the program's files in %LOCALAPPDATA%\\Programs\\Kelmo VPN" installed
why="no $shortcut"; check "install: Start-menu entry" test -f "$shortcut"
handler() {
  local command
  command=$(reg "$urlKey\\shell\\open\\command" "") || { why="no $urlKey\\shell\\open\\command"; return 1; }
  [[ $command == "\"$installDir\\kelmovpn.exe\" \"%1\"" ]] || { why="command is $command"; return 1; }
  reg "$urlKey" "URL Protocol" >/dev/null || { why="no \"URL Protocol\" value"; return 1; }
}
check "install: vless:// handler in HKCU\\Software\\Classes" handler
uninstallEntry() {
  local location command
  location=$(reg "$uninstallKey" InstallLocation) && command=$(reg "$uninstallKey" UninstallString) ||
    { why="no uninstall entry"; return 1; }
  [[ $location == "$installDir" && $command == "\"$installDir\\uninstall.exe\"" ]] ||
    { why="InstallLocation $location, UninstallString $command"; return 1; }
}
check "install: uninstall entry" uninstallEntry
[[ -f $installUnix/kelmovpn.exe ]] || fatal install "nothing installed to run"

# --- the stored key, the cores --------------------------------------------------------------------
cp "$fakeXray" "$installUnix/lib_win/xray.exe"
link='vless://11111111-2222-3333-4444-555555555555@127.0.0.1:443?security=reality&sni=www.example.com&pbk=PBK&sid=ab12&fp=chrome&type=tcp#Germany'
"$linux/kelmovpn-cli" extract "$link" >"$work/key.json" 2>"$work/extract.log" || fatal seed "kelmovpn-cli extract failed"
python3 - "$work/key.json" "$work/shared_preferences.json" <<'EOF'
import json, sys
key = json.load(open(sys.argv[1]))
key["title"] = "Home"
# The store keeps the key list as a JSON text under its entry; proxy mode and the language are the
# user's choices (the same language on both systems, whatever their locale).
json.dump({"vpn-keys-new": json.dumps([key], separators=(",", ":")), "Connecting-mode": "proxy",
           "kelmo-locale": "English"},
          open(sys.argv[2], "w"), separators=(",", ":"))
EOF
mkdir -p "$appDataUnix/kelmovpn"
cp "$work/shared_preferences.json" "$appDataUnix/kelmovpn/"

# The control API: the Linux fake core in Xray's role, with the configuration the client makes for
# this key, listening where the Windows fake core relays to.
freePort() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
apiPort=$(freePort)
mkdir -p "$work/control"
"$linux/kelmovpn-cli" xray-config "$work/key.json" "$(freePort)" "$apiPort" --proxy >"$work/control/config.json" \
  2>"$work/xray-config.log" || fatal seed "kelmovpn-cli xray-config failed"
"$linux/tests/kelmo_fake_core" xray run -c "$work/control/config.json" >"$work/control.log" 2>&1 &
pids+=($!)
waitUntil 20 grep -q started "$work/control.log" || fatal seed "the Linux fake core did not start: $(tail -n 2 "$work/control.log")"
export KELMO_FAKE_CORE_CONTROL=127.0.0.1:$apiPort

# --- the window, beside the Linux build's ---------------------------------------------------------
# The visible top-level window called Kelmo VPN (one client runs at a time).
anyWindow() { xdotool search --onlyvisible --name '^Kelmo VPN$' 2>/dev/null | head -n 1; }
windowShown() { [[ -n $(anyWindow) ]]; }
noWindow() { [[ -z $(anyWindow) ]]; }
# Waits until the window's picture stays the same for a moment (fonts loaded, first frames drawn).
settled() {
  local wid=$1 file=$2 previous="" current
  local limit=$((SECONDS + 30))
  while ((SECONDS < limit)); do
    import -window "$wid" "$file" 2>/dev/null || { sleep 0.2; continue; }
    current=$(md5sum <"$file")
    [[ $current == "$previous" ]] && return 0
    previous=$current
    sleep 0.5
  done
  return 1
}

linuxHome=$work/linux-home
mkdir -p "$linuxHome/.local/share/kelmovpn" "$linuxHome/run" "$linuxHome/base/lib_win"
chmod 700 "$linuxHome/run"
cp "$work/shared_preferences.json" "$linuxHome/.local/share/kelmovpn/"
(cd "$linuxHome/base" && HOME=$linuxHome XDG_DATA_HOME=$linuxHome/.local/share XDG_CONFIG_HOME=$linuxHome/.config \
  XDG_STATE_HOME=$linuxHome/.local/state XDG_RUNTIME_DIR=$linuxHome/run QT_QPA_PLATFORM=xcb \
  exec "$linux/kelmovpn" >"$work/linux-client.log" 2>&1) &
linuxPid=$!
pids+=($linuxPid)
if waitUntil 60 windowShown; then
  linuxWindow=$(anyWindow)
  settled "$linuxWindow" "$shots/window_linux.png" || true
  xdotool getwindowgeometry --shell "$linuxWindow" >"$work/linux-geometry"
fi
kill "$linuxPid" 2>/dev/null; wait "$linuxPid" 2>/dev/null
waitUntil 20 noWindow

started=$SECONDS
(cd "$installUnix" && exec wine "$installUnix/kelmovpn.exe" >"$work/client.log" 2>&1) &
clientPid=$!
pids+=($clientPid)
if ! waitUntil 90 windowShown; then
  bad "start: the installed client shows its window" "no window after 90 s; $(tail -n 3 "$work/client.log")"
  summary
fi
window=$(anyWindow)
settled "$window" "$shots/window_windows.png"
ok "start: the installed client shows its window ($((SECONDS - started)) s)"

sameWindow() {
  [[ -f $shots/window_linux.png ]] || { why="the Linux build showed no window"; return 1; }
  local sizeW sizeL rmse
  sizeW=$(identify -format '%wx%h' "$shots/window_windows.png")
  sizeL=$(identify -format '%wx%h' "$shots/window_linux.png")
  [[ $sizeW == "$sizeL" ]] || { why="window sizes differ: Windows $sizeW, Linux $sizeL"; return 1; }
  # Normalised root-mean-square difference: font rendering differs (DirectWrite against FreeType),
  # the layout, pictures and colours must not.
  rmse=$(compare -metric RMSE "$shots/window_windows.png" "$shots/window_linux.png" "$shots/window_difference.png" 2>&1 |
    sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
  echo "window difference (normalised RMSE): $rmse, size $sizeW" >"$shots/window_difference.txt"
  python3 -c "import sys; sys.exit(0 if float('$rmse') <= ${KELMO_WINDOW_TOLERANCE:-0.06} else 1)" ||
    { why="normalised RMSE $rmse above ${KELMO_WINDOW_TOLERANCE:-0.06} (see $shots)"; return 1; }
  why="rmse $rmse"
}
if sameWindow; then ok "window: the same as the Linux build's ($(cat "$shots/window_difference.txt"))"; else bad "window: the same as the Linux build's" "$why"; fi
why=

# --- connect and disconnect with the card's button ------------------------------------------------
# The card's button, found in the window's picture (see connectButtonAt in windows_gui_layout.py).
button=$(python3 scripts/windows_gui_layout.py "$shots/window_windows.png") || fatal connect "no Connect button found in the window"
read -r buttonX buttonY <<<"$button"
proxyState() {
  local name
  for name in ProxyEnable ProxyServer ProxyOverride; do printf '%s=%s;' "$name" "$(reg "$inetKey" "$name" || echo '<absent>')"; done
}
before=$(proxyState)
localPort() { python3 -c '
import json, sys
config = json.load(open(sys.argv[1]))
print(next(i["port"] for i in config["inbounds"] if i.get("tag") == "socks-in"))' "$installUnix/lib_win/xrayconfig.json" 2>/dev/null; }
xdotool mousemove --window "$window" "$buttonX" "$buttonY" click 1
proxySet() {
  local port
  port=$(localPort) || return 1
  # The library writes "http=…;https=…"; wine 8.0 keeps only the http entry.
  case $(reg "$inetKey" ProxyServer) in
    "127.0.0.1:$port" | "http=127.0.0.1:$port" | "http=127.0.0.1:$port;https=127.0.0.1:$port") ;;
    *) return 1 ;;
  esac
  [[ $(reg "$inetKey" ProxyEnable) == 0x1 ]]
}
started=$SECONDS
if waitUntil 60 proxySet; then
  ok "connect: wine's proxy set to the client's port 127.0.0.1:$(localPort) ($((SECONDS - started)) s)"
else
  bad "connect: wine's proxy set to the client's port" "after 60 s: $(proxyState) port $(localPort)"
fi
settled "$window" "$shots/window_windows_connected.png" || true
if ps -eo args | grep -q '[l]ib_win\\xray.exe'; then ok "connect: the fake core runs as lib_win\\xray.exe"; else bad "connect: the fake core runs as lib_win\\xray.exe" "no such process"; fi

xdotool mousemove --window "$window" "$buttonX" "$buttonY" click 1
restored() { [[ $(proxyState) == "$before" ]]; }
started=$SECONDS
if waitUntil 60 restored; then
  ok "disconnect: wine's proxy settings restored exactly ($((SECONDS - started)) s)"
else
  bad "disconnect: wine's proxy settings restored exactly" "before: $before after: $(proxyState)"
fi
coreGone() { ! ps -eo args | grep -q '[l]ib_win\\xray.exe'; }
why="lib_win\\xray.exe still runs"; waitUntil 20 coreGone; check "disconnect: the core ended" coreGone

# --- quit from the tray ---------------------------------------------------------------------------
visibleWindows() { xdotool search --onlyvisible --name '' 2>/dev/null | sort; }
windowsBefore=$(visibleWindows)
tray=$(trayWindow)
eval "$(xdotool getwindowgeometry --shell "$tray")"
xdotool mousemove --window "$tray" $((WIDTH - HEIGHT / 2)) $((HEIGHT / 2)) click 3
menu=
menuShown() {
  menu=$(comm -13 <(echo "$windowsBefore") <(visibleWindows) | while read -r id; do
    [[ $id == "$window" ]] || { echo "$id"; break; }; done)
  [[ -n $menu ]]
}
if waitUntil 20 menuShown; then
  eval "$(xdotool getwindowgeometry --shell "$menu")"
  import -window "$menu" "$shots/tray_menu_windows.png" 2>/dev/null
  # "Quit" is the menu's last item.
  xdotool mousemove --window "$menu" $((WIDTH / 2)) $((HEIGHT - 12)) click 1
  clientEnded() { ! kill -0 "$clientPid" 2>/dev/null; }
  if waitUntil 30 clientEnded; then ok "quit: the tray menu's \"Quit\" ends the client"; else bad "quit: the tray menu's \"Quit\" ends the client" "still running after 30 s"; fi
else
  bad "quit: the tray menu's \"Quit\" ends the client" "no menu after a right click on the tray icon"
fi
why="after quitting: $(proxyState)"; check "quit: wine's proxy settings as before" restored

# --- uninstall, and an install that cannot succeed ------------------------------------------------
wineserver -k >/dev/null 2>&1
status=0
wine "$installUnix/uninstall.exe" /S >"$work/uninstall.log" 2>&1 || status=$?
why="exit code $status"; check "uninstall: uninstall.exe /S ends with 0" test "$status" -eq 0
# The uninstaller runs on from a copy of itself in %TEMP%, after the one started has ended.
gone() { [[ ! -e $installUnix && ! -e $shortcut ]] && ! regKeyExists "$urlKey" && ! regKeyExists "$uninstallKey"; }
why="left: $(ls -A "$installUnix" 2>/dev/null | head -n 5 | tr '\n' ' ')$( [[ -e $shortcut ]] && echo "shortcut ")"
waitUntil 60 gone
check "uninstall: files, Start-menu entry, vless:// handler and uninstall entry removed" gone
why="no $appDataUnix/kelmovpn/shared_preferences.json"
check "uninstall: the user's keys and preferences stay" test -f "$appDataUnix/kelmovpn/shared_preferences.json"

# A folder below a file cannot be made: the setup must say so by its exit code and install nothing.
blocker=$(unixPath 'C:\kelmo-blocker')
touch "$blocker"
status=0
wine "$setup" /s '/D=C:\kelmo-blocker\KelmoVPN' >"$work/setup-fail.log" 2>&1 || status=$?
nothingInstalled() { [[ ! -e $installUnix ]] && ! regKeyExists "$uninstallKey"; }
why="exit code $status"; check "install: an unusable folder (/D=C:\\kelmo-blocker\\KelmoVPN) ends with a non-zero code" test "$status" -ne 0
why="something was installed"; check "install: nothing installed by the failed setup" nothingInstalled
rm -f "$blocker"

summary
