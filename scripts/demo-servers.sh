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
  # $1 is field 3 (the state): field 22 is $20; a zombie has ended.
  [ "$1" != Z ] && echo "${20:-}"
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
# program a move restarted through roomhop (roomhop too, which passes its
# settings on), each known by its id and start time; says once that it
# waits. A look sees the processes there as it starts: one that one of them
# started before it ended may be missed, so none is believed after two
# looks in a row.
demo_run_wait() {
  local mark=$1 found f pid start said="" missed=0
  while :; do
    found=""
    # shellcheck disable=SC2013  # the paths hold no blanks
    for f in $(grep -lzxF "VELMORA_DEMO_RUN=$mark" /proc/[0-9]*/environ 2>/dev/null); do
      pid=${f#/proc/} pid=${pid%/environ}
      start=$(demo_proc_start "$pid")
      if [ -n "$start" ]; then
        found="$pid $start"
        break
      fi
    done
    if [ -z "$found" ]; then
      missed=$((missed + 1))
      [ "$missed" -lt 2 ] || return 0
      continue
    fi
    missed=0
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
