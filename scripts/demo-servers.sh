# The demo servers' lifetime, sourced by scripts/run. The servers of a
# scripts/run are shared by every program started against them (the first
# and each scripts/run --join): each run names itself (its process id, its
# start time and its program's place inside the file) in the clients folder
# while its program runs,
# and the run that ends last stops the servers; scripts/run stop stops them
# at once. The servers file holds "PORT SERVERS_PID OUTPUT_FILE START" while
# they run. A process is known by its id and its start time together: an id
# alone may belong to another process by now (ids are reused), which must
# neither be counted as a run nor be killed. A program the chair moves to
# another room ends, and roomhop starts it again there: the run stays (and
# keeps its place) while the program restarted runs, which it knows by the
# run's mark in its settings (VELMORA_DEMO_RUN, passed on by roomhop).

# The start time of process $1 (field 22 of its stat, in clock ticks since
# boot), nothing when it does not run. The fields are counted after the
# last ")", since the command name may hold blanks and parentheses.
demo_proc_start() {
  local stat
  [[ "${1:-}" =~ ^[0-9]+$ ]] || return 0
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*)}
  # shellcheck disable=SC2086
  set -- $stat
  # $1 is field 3 (the state): field 22 is $20; a zombie has ended. Its
  # status is 0 either way: callers run under set -e, and an answer of
  # nothing is no fault.
  if [ "$1" != Z ]; then echo "${20:-}"; fi
}

# Whether process $1 runs and started at $2 (a child that ended but was
# not yet waited for does not; without a start time nothing is known).
demo_servers_alive() {
  [ -n "${2:-}" ] && [ "$(demo_proc_start "$1")" = "$2" ]
}

# The mark of run $1 (its id and start time: no other run's, also on a
# machine where another demo runs): VELMORA_DEMO_RUN of the programs it
# starts.
demo_run_mark() {
  echo "$1:$(demo_proc_start "$1")"
}

# Waits while a program with the run's mark ($1) in its settings runs: the
# program a move restarted through roomhop ($2, its program file), and
# roomhop ($3 and on, which passes its settings on), each known by its id
# and start time. Other processes the program started carry the mark too
# (the web engine's, which may end after it): they are not waited for. Says
# once that it waits, when the program runs again. A look sees the
# processes there as it starts: one that one of them started before it
# ended may be missed, so none is believed after two looks in a row.
demo_run_wait() {
  local mark=$1 program=$2 found f pid start exe said="" missed=0 restarted
  shift
  while :; do
    found="" restarted=""
    # shellcheck disable=SC2013  # the paths hold no blanks
    for f in $(grep -lzxF "VELMORA_DEMO_RUN=$mark" /proc/[0-9]*/environ 2>/dev/null); do
      pid=${f#/proc/} pid=${pid%/environ}
      for exe in "$@"; do
        [ "/proc/$pid/exe" -ef "$exe" ] || continue
        start=$(demo_proc_start "$pid")
        [ -n "$start" ] || break
        # The program itself is waited for before roomhop.
        if [ "$exe" -ef "$program" ]; then
          found="$pid $start" restarted=1
        elif [ -z "$found" ]; then
          found="$pid $start"
        fi
        break
      done
      [ -z "$restarted" ] || break
    done
    if [ -z "$found" ]; then
      missed=$((missed + 1))
      [ "$missed" -lt 2 ] || return 0
      continue
    fi
    missed=0
    if [ -z "$restarted" ]; then
      # roomhop alone: the program it starts is looked for again.
      sleep 0.5
      continue
    fi
    if [ -z "$said" ]; then
      echo "The program was moved to another room and started again there: this run ends when it ends." >&2
      said=1
    fi
    # shellcheck disable=SC2086
    while demo_servers_alive $found; do sleep 0.2; done
  done
}

# Whether the servers named in the servers file ($1) still run.
demo_servers_running() {
  local port pid out start
  [ -f "$1" ] || return 1
  read -r port pid out start <"$1" || true
  demo_servers_alive "${pid:-}" "${start:-}"
}

# This run (process id $2) uses the servers; its program has place $3 (a
# column of the screen, 0 when not given).
demo_servers_enter() {
  mkdir -p "$1"
  echo "$(demo_proc_start "$2") ${3:-0}" >"$1/$2"
}

# The first place no run named in the clients folder ($1) that is alive
# holds: a run that ended frees its place, one still running keeps it.
demo_servers_free_place() {
  local f start place held=" " n=0
  for f in "$1"/*; do
    [ -e "$f" ] || continue
    read -r start place <"$f" 2>/dev/null || true
    if demo_servers_alive "${f##*/}" "${start:-}"; then held="$held${place:-0} "; fi
  done
  while [[ "$held" == *" $n "* ]]; do n=$((n + 1)); done
  echo "$n"
}

# This run (process id $2) ends: the servers stop when no other run named
# in the clients folder ($1) is still alive.
demo_servers_leave() {
  local clients=$1 self=$2 servers_file=$3 f start
  rm -f "$clients/$self"
  for f in "$clients"/*; do
    [ -e "$f" ] || continue
    start=""
    read -r start _ <"$f" 2>/dev/null || true
    if demo_servers_alive "${f##*/}" "$start"; then return 0; fi
    rm -f "$f"  # a run that ended without a word
  done
  demo_servers_stop "$servers_file"
}

# Stops the servers named in the servers file ($1), waiting up to ten
# seconds for them to end, and removes their output and the file.
demo_servers_stop() {
  local servers_file=$1 port pid out start
  [ -f "$servers_file" ] || return 0
  read -r port pid out start <"$servers_file" || true
  if demo_servers_alive "${pid:-}" "${start:-}"; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do demo_servers_alive "$pid" "$start" || break; sleep 0.1; done
  fi
  rm -f "$servers_file" ${out:+"$out"}
}

# What scripts/run says and makes beside the servers.

# Prints each picture of $@ that was saved (a run on screen, or one that
# failed, saves none).
demo_say_saved() {
  local f
  for f in "$@"; do
    if [ -f "$f" ]; then echo "$f"; fi
  done
}

# Says why the program runs headless: no graphical session, or the user's
# VELMORA_DISPLAY=headless; nothing for a headless run of its own ($1 not
# empty: scripts/run record, which says what it does).
demo_headless_note() {
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No graphical session: running the logging-in form headless (log in and report)."
  elif [ -z "${1:-}" ]; then
    echo "VELMORA_DISPLAY=headless: running the logging-in form headless (log in and report)."
  fi
}

# The demo's media file to play to the room, demo-clip.avi in the first
# run's home ($1): a first run ($2 empty) makes it with $3 (velmora-mediafile)
# when it is not there yet, under another name until it is whole; a joining
# run names the same file and makes none. Names it when it is there.
demo_media_clip() {
  local clip="$1/demo-clip.avi" part="$1/demo-clip.making.avi"
  if [ -z "${2:-}" ] && [ ! -s "$clip" ]; then
    if "$3" "$part" avi 20; then mv -f "$part" "$clip"; else rm -f "$part"; fi
  fi
  if [ -s "$clip" ]; then echo "A media file to play (the Media button): $clip"; fi
}

# scripts/run record's recording goes to the demo home's records/ for the run
# alone: demo_record_begin INI FOLDER makes FOLDER when missing and points
# the settings' record folder ([ClientInfo] recordpath, named in any case)
# there; it prints what the setting was (a line "=VALUE", or nothing when
# there was none), which demo_record_end INI SAVED puts back. So the user's
# own record folder, and the recordings in any folder, stay as they were.
demo_record_begin() {
  mkdir -p "$2"
  demo_record_setting "$1" set "$2"
}
demo_record_end() {
  demo_record_setting "$1" restore "$2"
}
demo_record_setting() {
  python3 - "$@" <<'PY'
import configparser, sys
ini, what, value = sys.argv[1:]
c = configparser.RawConfigParser(); c.optionxform = str
c.read(ini, encoding="utf-8")
if not c.has_section("ClientInfo"): c.add_section("ClientInfo")
key = next((k for k in c.options("ClientInfo") if k.lower() == "recordpath"), None)
if what == "set":
    if key is not None: print("=" + c.get("ClientInfo", key))
    c.set("ClientInfo", key or "recordpath", value)
else:
    if key is not None: c.remove_option("ClientInfo", key)
    if value.startswith("="): c.set("ClientInfo", key or "recordpath", value[1:])
with open(ini, "w", encoding="utf-8") as f: c.write(f, space_around_delimiters=False)
PY
}

# The record file a run made in the folder $1: the newest .zelv there that
# is not among the names there before it ($2, one a line).
demo_record_made() {
  local name
  while IFS= read -r name; do
    if ! grep -qxF -- "$name" <<<"$2"; then
      echo "$1/$name"
      return 0
    fi
  done < <(cd "$1" 2>/dev/null && ls -t -- *.zelv 2>/dev/null)
  return 0
}
