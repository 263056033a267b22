#!/usr/bin/env bash
# The demo servers' lifetime as scripts/run keeps it (scripts/demo-servers.sh):
# the servers of a first run stay while any run joined to them goes on, stop
# when the last one ends (also when the first ended before it, or a joined
# run died without a word), and stop at once when the user stops them. A
# process that now has the id of a run or of the servers that ended (a
# reused id) is neither counted nor killed. A run whose program the chair
# moved stays, counted and in its place, while the program roomhop started
# again runs, and ends at once when its program ends, although processes the
# program started (the web engine's) carry the run's mark and live on; it
# says its status then. A joining run gets the first place no running run
# holds. scripts/run stop says whether it stopped servers. What the run says
# and makes beside: the pictures saved, why it runs headless, the demo's one
# media file; scripts/run record's record folder and its file.
# Arguments: the source folder, velmora-demo-servers.
set -euo pipefail
SRC=$1
SERVERS_BIN=$2
. "$SRC/scripts/demo-servers.sh"
T="${TEST_TMPDIR:-/tmp/}demo_lifetime.$$"
rm -rf "$T"
mkdir -p "$T"
restarted=""  # the moved case's restarted program, no child of the test
trap 'kill $(jobs -p) $restarted 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$T"' EXIT
CLIENTS="$T/clients"
SERVERS_FILE="$T/servers"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Waits up to 20 s (a bound a passing run never reaches) for a condition.
until_true() {
  for _ in $(seq 400); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  return 1
}

# The servers, as scripts/run starts them, and their servers file.
start_servers() {
  local out="$T/out.$1"
  setsid "$SERVERS_BIN" "$SRC/resources/demo/scenario.ini" >"$out" &
  SERVERS=$!
  until_true grep -q '^ready' "$out" || {
    fail "$1: the demo servers did not start"
    return 1
  }
  echo "$(awk '/^conf-port/{print $2}' "$out") $SERVERS $out $(demo_proc_start "$SERVERS")" >"$SERVERS_FILE"
}
serving() { kill -0 "$SERVERS" 2>/dev/null && ! grep -q ') Z ' "/proc/$SERVERS/stat" 2>/dev/null && [ -f "$SERVERS_FILE" ]; }
stopped() { ! serving && [ ! -f "$SERVERS_FILE" ] && [ ! -f "$T/out.$1" ]; }

# A run of scripts/run while its program runs: a process that ends when told;
# its program has place $2 (0 when not given).
declare -A RUN
run_start() {
  mkfifo "$T/run.$1"
  bash -c 'read -r _ <"$1"' _ "$T/run.$1" &
  RUN[$1]=$!
  demo_servers_enter "$CLIENTS" "${RUN[$1]}" "${2:-0}"
}
# Its program ends, and the run leaves as its exit trap does.
run_end() {
  echo >"$T/run.$1"
  wait "${RUN[$1]}" || true
  demo_servers_leave "$CLIENTS" "${RUN[$1]}" "$SERVERS_FILE"
}
# Killed: it leaves no word.
run_killed() {
  kill -9 "${RUN[$1]}"
  wait "${RUN[$1]}" 2>/dev/null || true
}
# Another process (a sleep) has the id of a run that ended without a word:
# its entry names the sleep's id with the start time the run had.
run_id_reused() {
  sleep 600 &
  local other=$!
  echo $(($(demo_proc_start "$other") - 1)) >"$CLIENTS/$other"
  OTHERS+=("$other")
}
# The user's scripts/run stop, on a build folder whose demo home is $T;
# what it says in $T/stop.out.
run_stop() {
  mkdir -p "$T/build"
  ln -sfn "$T" "$T/build/demo-home"
  VELMORA_BUILD_DIR="$T/build" bash "$SRC/scripts/run" stop >"$T/stop.out" 2>&1 ||
    fail "scripts/run stop failed: $(cat "$T/stop.out")"
}
# What it said is $1.
stop_said() {
  [ "$(cat "$T/stop.out")" = "$1" ] || fail "${2:-}: scripts/run stop said '$(cat "$T/stop.out")', not '$1'"
}
# The user stops the servers, and scripts/run says so.
user_stops() {
  run_stop
  stop_said "The demo servers are stopped." user-stops
}
OTHERS=()

# Each case: the steps after the first run and a joined run started; the
# servers must still serve after each step but the last, and be stopped
# after the last.
cases=(
  "first-ends-first:run_end first;run_end joined"
  "joined-ends-first:run_end joined;run_end first"
  "joined-killed:run_killed joined;run_end first"
  "user-stops:user_stops"
  "reused-run-id:run_id_reused;run_end joined;run_end first"
)
for c in "${cases[@]}"; do
  name=${c%%:*}
  IFS=';' read -r -a steps <<<"${c#*:}"
  rm -rf "$CLIENTS" "$T"/run.*
  start_servers "$name" || continue
  run_start first
  run_start joined
  for i in "${!steps[@]}"; do
    ${steps[$i]}
    if [ "$i" -lt $((${#steps[@]} - 1)) ]; then
      serving || fail "$name: the servers stopped after '${steps[$i]}'"
    else
      until_true stopped "$name" || fail "$name: the servers still run after '${steps[$i]}'"
    fi
  done
  kill "$SERVERS" 2>/dev/null || true
  wait "$SERVERS" 2>/dev/null || true
  kill "${RUN[first]}" "${RUN[joined]}" 2>/dev/null || true
done

# A run whose program is moved to another room, as scripts/run keeps it: its
# program starts roomhop (a stand-in) and ends; roomhop starts the program
# again (a process that ends when told) and ends. Neither is a child of the
# run. The run stays, named in the clients folder, while the restarted
# program runs, although the first run ended meanwhile: the servers serve
# it, and a run that joins now gets the first run's place, not its place;
# they stop after it ends.
# A run as scripts/run keeps it, under set -e: its program (the script $1,
# given $2, the processes it starts being bash as the program is) with the
# run's mark, then the wait for a program a move restarted, its leave and
# its last line.
marked_run() {
  exec bash -c 'set -euo pipefail
    . "$1/scripts/demo-servers.sh"
    demo_servers_enter "$2" $$ 1
    mark=$(demo_run_mark $$)
    set +e; VELMORA_DEMO_RUN=$mark bash "$4" "$5"; status=$?; set -e
    demo_run_wait "$mark" "$(command -v bash)"
    demo_servers_leave "$2" $$ "$3"
    echo "Velmora ended with status $status."' _ "$SRC" "$CLIENTS" "$SERVERS_FILE" "$1" "$2"
}
cat >"$T/program" <<'PROGRAM'
#!/usr/bin/env bash
# The moved program: starts roomhop and ends.
bash -c 'bash -c "echo \$\$ >\"\$1.pid\"; read -r _ <\"\$1\"" _ "$1" & exit 0' _ "$1" &
PROGRAM
rm -rf "$CLIENTS" "$T"/run.*
if start_servers moved; then
  run_start first
  mkfifo "$T/restarted"
  marked_run "$T/program" "$T/restarted" >"$T/moved.out" 2>"$T/moved.err" &
  moved=$!
  until_true test -s "$CLIENTS/$moved" || fail "moved: the run did not name itself"
  run_end first
  if until_true grep -q 'started again there' "$T/moved.err" && until_true test -s "$T/restarted.pid"; then
    restarted=$(cat "$T/restarted.pid")
    kill -0 "$restarted" || fail "moved: the restarted program does not run"
    serving || fail "moved: the servers stopped while the restarted program runs"
    if ! { [ -f "$CLIENTS/$moved" ] && kill -0 "$moved"; }; then
      fail "moved: the run is no longer counted while its program runs"
    fi
    place=$(demo_servers_free_place "$CLIENTS" 2>&1 || true)
    [ "$place" = 0 ] || fail "moved: a joining run gets place '$place', not the first run's 0"
  else
    fail "moved: the run did not wait for the restarted program; $(serving && echo serving || echo stopped)"
  fi
  if until_true test -s "$T/restarted.pid"; then
    restarted=$(cat "$T/restarted.pid")
    echo >"$T/restarted"
    restarted=""
  fi
  until_true stopped moved || fail "moved: the servers still run after the restarted program ended"
  until_true grep -qx 'Velmora ended with status 0.' "$T/moved.out" ||
    fail "moved: the run did not say its status: $(cat "$T/moved.out" "$T/moved.err")"
  kill "$SERVERS" "$moved" 2>/dev/null || true
  wait "$SERVERS" "$moved" 2>/dev/null || true
fi

# A run whose program was not moved: the program ends (status 3) while a
# process it started (the web engine's, a cat) lives on with the run's mark.
# The run ends at once, says its program's status and not that the program
# was moved, and the servers stop.
cat >"$T/engine-program" <<'PROGRAM'
#!/usr/bin/env bash
# The program: starts the engine's process and ends once that runs cat (not
# a copy of this bash that has yet to become cat).
cat "$1" >/dev/null &
engine=$!
for _ in $(seq 400); do
  if [ "/proc/$engine/exe" -ef "$(command -v cat)" ]; then break; fi
  sleep 0.05
done
echo "$engine" >"$1.pid"
exit 3
PROGRAM
rm -rf "$CLIENTS" "$T"/run.*
if start_servers engine; then
  mkfifo "$T/engine"
  marked_run "$T/engine-program" "$T/engine" >"$T/engine.out" 2>"$T/engine.err" &
  run=$!
  until_true grep -qx 'Velmora ended with status 3.' "$T/engine.out" ||
    fail "engine: the run did not end with its program: $(cat "$T/engine.out" "$T/engine.err")"
  ! grep -q 'started again there' "$T/engine.err" || fail "engine: the run said its program was moved"
  until_true stopped engine || fail "engine: the servers still run after the run ended"
  if until_true test -s "$T/engine.pid"; then
    engine=$(cat "$T/engine.pid")
    OTHERS+=("$engine")
    kill -0 "$engine" || fail "engine: the engine's process ended before the run did"
  else
    fail "engine: the program started no engine's process"
  fi
  kill "$SERVERS" "$run" 2>/dev/null || true
  wait "$SERVERS" "$run" 2>/dev/null || true
fi

# A process that ended and was not waited for (a zombie: its parent became
# a sleep, which waits for no child) has no start time, and asking for it is
# no fault under set -e (the run's wait meets the web engine's processes as
# they end).
mkfifo "$T/zombie"
bash -c 'bash -c "read -r _ <\"\$1\"" _ "$2" & echo $! >"$1"; exec sleep 600' _ "$T/zombie.pid" "$T/zombie" &
OTHERS+=("$!")
zparent=$!
if until_true grep -qx sleep "/proc/$zparent/comm" && until_true test -s "$T/zombie.pid"; then
  zombie=$(cat "$T/zombie.pid")
  echo >"$T/zombie"
  if until_true grep -q ') Z ' "/proc/$zombie/stat"; then
    got=$(bash -c 'set -e; . "$1/scripts/demo-servers.sh"; start=$(demo_proc_start "$2"); echo "ok $start"' _ "$SRC" \
      "$zombie" 2>&1 || true)
    [ "$got" = "ok " ] || fail "zombie: asking for its start time under set -e gave '$got', not 'ok '"
  else
    fail "zombie: the process did not become a zombie"
  fi
else
  fail "zombie: the sleep did not start"
fi

# The place a joining run gets: the first one no run still running holds,
# also when one that ended held an earlier one. Each case: the places of
# runs that run, the places of runs that ended without a word, the place.
place_cases=(
  "none:::0"
  "two-run:0 1::2"
  "first-ended:1:0:0"
  "middle-ended:0 2:1:1"
)
for c in "${place_cases[@]}"; do
  IFS=: read -r name held ended want <<<"$c"
  rm -rf "$CLIENTS" "$T"/run.*
  mkdir -p "$CLIENTS"
  for p in $held $ended; do run_start "p$p" "$p"; done
  for p in $ended; do run_killed "p$p"; done
  got=$(demo_servers_free_place "$CLIENTS" 2>&1 || true)
  [ "$got" = "$want" ] || fail "$name: a joining run gets place '$got', not $want"
  for p in $held; do run_killed "p$p"; done
done

# Servers that ended and left their file behind, whose id another process
# (a sleep) has now: scripts/run stop leaves that process alone and clears
# the file, and a new scripts/run does not take the servers for running.
# Each case: how the file names the sleep.
stale_cases=(
  "other-start-time:reused"
  "no-start-time:old"
)
for c in "${stale_cases[@]}"; do
  name=${c%%:*}
  sleep 600 &
  other=$!
  OTHERS+=("$other")
  start=$(demo_proc_start "$other")
  : >"$T/out.$name"
  case ${c#*:} in
    reused) echo "7000 $other $T/out.$name $((start - 1))" >"$SERVERS_FILE" ;;
    old) echo "7000 $other $T/out.$name" >"$SERVERS_FILE" ;;
  esac
  ! demo_servers_running "$SERVERS_FILE" || fail "$name: a process with the servers' old id counts as the servers"
  run_stop
  stop_said "No demo servers were running." "$name"
  kill -0 "$other" 2>/dev/null || fail "$name: scripts/run stop killed the process that has the servers' old id"
  [ ! -f "$SERVERS_FILE" ] || fail "$name: scripts/run stop left the servers file"
done
# The same file naming the sleep as it is: it counts as running.
echo "7000 $other $T/out.x $(demo_proc_start "$other")" >"$SERVERS_FILE"
demo_servers_running "$SERVERS_FILE" || fail "a running process named with its start time does not count as running"
rm -f "$SERVERS_FILE"
# Nothing to stop at all.
run_stop
stop_said "No demo servers were running." "no-servers-file"

# The pictures a run names: only those saved.
: >"$T/saved.png"
got=$(demo_say_saved "$T/saved.png" "$T/not-saved.png")
[ "$got" = "$T/saved.png" ] || fail "pictures: the run names '$got', not only the saved one"

# Why the program runs headless, by the display and the run: the line said.
# Each case: name|WAYLAND_DISPLAY|DISPLAY|record|line.
no_session="No graphical session: running the logging-in form headless (log in and report)."
headless_cases=(
  "no-display||||$no_session"
  "no-display-record|||1|$no_session"
  "x11-record||:0|1|"
  "wayland-record|wayland-0||1|"
  "x11-headless||:0||VELMORA_DISPLAY=headless: running the logging-in form headless (log in and report)."
)
for c in "${headless_cases[@]}"; do
  IFS='|' read -r name wayland x11 record want <<<"$c"
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY ${wayland:+WAYLAND_DISPLAY=$wayland} ${x11:+DISPLAY=$x11} \
    bash -c '. "$1/scripts/demo-servers.sh"; demo_headless_note "$2"' _ "$SRC" "$record")
  [ "$got" = "$want" ] || fail "headless $name: the run says '$got', not '$want'"
done

# The demo's media file: made once, by a first run, under another name until
# it is whole; a joining run names the same file and makes none; a failed
# making leaves nothing. The maker (velmora-mediafile's stand-in) counts its
# calls and fails when told. Each case: name|joining user|fails|line|calls.
mkdir -p "$T/clip-home"
cat >"$T/maker" <<'MAKER'
#!/usr/bin/env bash
echo "$*" >>"${0%/*}/made"
[ ! -e "${0%/*}/maker-fails" ] || exit 1
echo clip >"$1"
MAKER
chmod +x "$T/maker"
: >"$T/made"
clip_line="A media file to play (the Media button): $T/clip-home/demo-clip.avi"
clip_cases=(
  "joiner-before|bob|1||0"
  "first-fails||1||1"
  "first|||$clip_line|2"
  "first-again|||$clip_line|2"
  "joiner|carol||$clip_line|2"
)
for c in "${clip_cases[@]}"; do
  IFS='|' read -r name join fails want made <<<"$c"
  if [ -n "$fails" ]; then : >"$T/maker-fails"; else rm -f "$T/maker-fails"; fi
  got=$(demo_media_clip "$T/clip-home" "$join" "$T/maker" 2>&1)
  [ "$got" = "$want" ] || fail "clip $name: the run says '$got', not '$want'"
  [ "$(wc -l <"$T/made")" = "$made" ] || fail "clip $name: made $(wc -l <"$T/made") times, not $made"
  [ ! -e "$T/clip-home/demo-clip.making.avi" ] || fail "clip $name: a file half made is left"
done
grep -qx "$T/clip-home/demo-clip.making.avi avi 20" "$T/made" || fail "clip: not made under another name: $(cat "$T/made")"

# scripts/run record: the record folder is the run's for the run alone; the
# user's setting comes back as it was (a value, one spelled otherwise, an
# empty one, none) with the other settings; recordings already there (one
# made on screen while the setting pointed there) stay; the file named is
# the run's, though the user's is newer. Each case: name|the setting's line.
record_cases=("value|recordpath=/home/u/Rec" "spelled|RecordPath=/home/u/Rec" "empty|recordpath=" "none|")
for c in "${record_cases[@]}"; do
  IFS='|' read -r name line <<<"$c"
  ini="$T/record-$name.ini" records="$T/record-$name/records"
  printf '[ClientInfo]\nport=7000\n%s\n[LoginInfo]\nserverNum=1\n' "$line" | grep -v '^$' >"$ini"
  mkdir -p "$records"
  echo on-screen >"$records/Sales_20261217_0900.zelv"
  saved=$(demo_record_begin "$ini" "$records")
  [ "$(awk -F= 'tolower($1) == "recordpath" {print $2}' "$ini")" = "$records" ] ||
    fail "record $name: the program does not record into the run's folder: $(cat "$ini")"
  listed=$(cd "$records" && ls -- *.zelv)
  echo run >"$records/Sales_20261217_0800.zelv"
  touch -d '1 hour ago' "$records/Sales_20261217_0800.zelv"
  made=$(demo_record_made "$records" "$listed")
  [ "$made" = "$records/Sales_20261217_0800.zelv" ] || fail "record $name: the run names '$made', not its own file"
  demo_record_end "$ini" "$saved"
  got=$(grep -i '^recordpath=' "$ini" || true)
  [ "$got" = "$line" ] || fail "record $name: the setting is '$got' after the run, not '$line'"
  grep -qx 'port=7000' "$ini" && grep -qx 'serverNum=1' "$ini" || fail "record $name: other settings lost: $(cat "$ini")"
  [ "$(cat "$records/Sales_20261217_0900.zelv" 2>/dev/null)" = on-screen ] || fail "record $name: the user's recording is gone"
done
# A folder with nothing new names nothing.
[ -z "$(demo_record_made "$T/record-none/records" "$(cd "$T/record-none/records" && ls)")" ] ||
  fail "record: a run that recorded nothing names a file"
kill "${OTHERS[@]}" 2>/dev/null || true
[ "$failures" -eq 0 ] || exit 1
echo "all cases passed"
