#!/usr/bin/env bash
# `cmake --install` into a fresh folder: it holds exactly the product, and
# the program started from there logs in to the demo conference headless
# and ends in order on SIGTERM.
#   product_install.sh BUILD_DIR SCENARIO_INI DEMO_SERVERS_PROGRAM
set -euo pipefail
BUILD=$1
SCENARIO=$2
SERVERS=$3
DEST=$(mktemp -d "$BUILD/install-check.XXXXXX")
SRV_PID=""
APP_PID=""
cleanup() {
  if [ -n "$APP_PID" ]; then kill -KILL "$APP_PID" 2>/dev/null || true; fi
  if [ -n "$SRV_PID" ]; then kill "$SRV_PID" 2>/dev/null || true; wait "$SRV_PID" 2>/dev/null || true; fi
  rm -rf "$DEST"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$DEST/Velmora" >/dev/null
APP_DIR="$DEST/Velmora"

# Exactly the product: the program, its libraries, languages, skins and ini.
expected="Lng
Velmora
Velmora.ini
VelmoraConvert
VelmoraPrinter.ppd
libavengine.so
libconfcore.so
libdeskbind.so
libdeskshare.so
libparcelnet.so
libpatchstub.so
libscreenlink.so
libslatepad.so
libtapeplay.so
libtapewrite.so
libveldisplay.so
libvelgdi.so
libvelkernel.so
libvelmedia.so
libvelmoraprogram.so
libvelnet.so
libveluser.so
libvelweb_engine.so
libweblaunch.so
libwmvexport.so
printerinstall
reelview
roomhop
share
skins
update
velmora-printpages
velmora-weblaunch
velmoraprint
velweb-pages"
actual=$(cd "$APP_DIR" && ls -1 | LC_ALL=C sort)
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "installed folder holds:
$actual"
[ -z "$(find "$APP_DIR" -iname '*test*' -o -iname '*.png' -o -name log)" ] || fail "test files installed"
[ -f "$APP_DIR/Lng/English.ini" ] && [ -f "$APP_DIR/Lng/SimplifiedChinese.ini" ] || fail "language files missing"
[ -f "$APP_DIR/skins/ZelBG/Zel_LB.bmp" ] || fail "skins missing"
[ "$(stat -c %a "$APP_DIR/Velmora.ini")" = 600 ] || fail "Velmora.ini not the owner's alone"
# Nothing outside the folder is needed: no library resolves into the build tree.
# The web engine module, loaded by the program with its first web page, too.
for prog in Velmora libvelmoraprogram.so roomhop update reelview VelmoraConvert velmora-printpages velmora-weblaunch velmoraprint \
    libvelweb_engine.so velweb-pages/libvelweb_pagelimit.so; do
  if ldd "$APP_DIR/$prog" | grep -q "=> $BUILD/bin/"; then fail "$prog links into the build tree"; fi
  if ldd "$APP_DIR/$prog" | grep -q "not found"; then fail "a library of $prog is missing"; fi
done
[ -f "$APP_DIR/skins/roomhop/130.bmp" ] || fail "the room-switch program's skin is missing"
# The desktop entry of the velmora: link handler names the installed handler.
ENTRY="$APP_DIR/share/applications/velmora-weblaunch.desktop"
[ -f "$ENTRY" ] || fail "the link handler's desktop entry is missing"
grep -qx 'MimeType=x-scheme-handler/velmora;' "$ENTRY" || fail "the desktop entry takes no velmora: links"
grep -qxF "Exec=$APP_DIR/velmora-weblaunch %u" "$ENTRY" || fail "the desktop entry starts: $(grep ^Exec= "$ENTRY")"
[ -x "$APP_DIR/velmora-weblaunch" ] || fail "the link handler is missing"
# GLib's opener and xdg-open's generic mode start the installed handler from
# the entry (it refuses the link for an id nobody recorded, and says so).
REFUSAL="This link cannot start Velmora: no program is recorded for"
OPEN_HOME="$DEST/open-home"
mkdir -p "$OPEN_HOME"
(
  export HOME="$OPEN_HOME" XDG_CONFIG_HOME="$OPEN_HOME/config" XDG_DATA_HOME="$OPEN_HOME/data" \
    XDG_DATA_DIRS="$APP_DIR/share" VELMORA_HOME="$OPEN_HOME" VELMORA_DISPLAY=headless DISPLAY=:4093 BROWSER=false
  unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID WAYLAND_DISPLAY
  unset DBUS_SESSION_BUS_ADDRESS
  gio launch "$ENTRY" "velmora:run?app=Nobody" >"$DEST/gio.txt" 2>&1 || fail "gio launch: $(cat "$DEST/gio.txt")"
  for _ in $(seq 300); do grep -qF "$REFUSAL" "$DEST/gio.txt" && break; sleep 0.1; done
  grep -qF "$REFUSAL" "$DEST/gio.txt" || fail "gio launch did not start the handler: $(cat "$DEST/gio.txt")"
  xdg-mime default velmora-weblaunch.desktop x-scheme-handler/velmora
  xdg-open "velmora:run?app=Nobody" >"$DEST/xdg-open.txt" 2>&1 || true
  grep -qF "$REFUSAL" "$DEST/xdg-open.txt" || fail "xdg-open did not start the handler: $(cat "$DEST/xdg-open.txt")"
)
# No library search path names the working folder (an empty entry does), in
# the installed folder or in the build tree that scripts/run starts.
for f in "$APP_DIR"/* "$BUILD"/bin/*; do
  [ -f "$f" ] || continue
  path=$( (readelf -d "$f" 2>/dev/null || true) | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
  [ -n "$path" ] || continue
  case ":$path:" in *::*) fail "$f searches the working folder for libraries ($path)" ;; esac
done

# The demo conference, on loopback ports.
exec 3< <(exec "$SERVERS" "$SCENARIO")
SRV_PID=$!
PORT=""
while read -r -t 30 -u 3 line; do
  case "$line" in
    conf-port*) PORT=${line#conf-port } ;;
    ready) break ;;
  esac
done
[ -n "$PORT" ] || fail "the demo servers did not start"
VERSION=$(awk -F= '/^Version=/{print $2}' "$SCENARIO")
PASSWORD=$(awk -F= '/^alice=/{split($2, a, ","); print a[1]}' "$SCENARIO")
sed -i "s/^port=.*/port=$PORT/; s/^clientversion=.*/clientversion=$VERSION/" "$APP_DIR/Velmora.ini"

unset VELMORA_HOME
export VELMORA_DISPLAY=headless
printf '%s\n' "$PASSWORD" | "$APP_DIR/Velmora" 127.0.0.1 alice - 101 >"$DEST/console.txt" 2>&1 &
APP_PID=$!
LOG="$APP_DIR/log/Velmora.log"
for _ in $(seq 600); do
  if [ -f "$LOG" ] && grep -q "OrvAp::IntIntnce 7" "$LOG"; then break; fi
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.1
done
grep -q "logged in: Project Aurora" "$LOG" || fail "no login: $(cat "$DEST/console.txt")"
kill -TERM "$APP_PID"
set +e
wait "$APP_PID"
STATUS=$?
set -e
APP_PID=""
[ "$STATUS" = 0 ] || fail "ended with status $STATUS"
