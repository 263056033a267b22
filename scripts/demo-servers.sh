# The demo servers' lifetime, sourced by scripts/run. The servers of a
# scripts/run are shared by every program started against them (the first
# and each scripts/run --join): each run names itself (its process id) in
# the clients folder while its program runs, and the run that ends last
# stops the servers; scripts/run stop stops them at once. The servers file
# holds "PORT SERVERS_PID OUTPUT_FILE" while they run.

# Whether process $1 runs (a child that ended but was not yet waited for
# does not).
demo_servers_alive() {
  [ -r "/proc/$1/stat" ] && ! grep -q ') Z ' "/proc/$1/stat" 2>/dev/null
}

# This run (process id $2) uses the servers.
demo_servers_enter() {
  mkdir -p "$1"
  : >"$1/$2"
}

# This run (process id $2) ends: the servers stop when no other run named
# in the clients folder ($1) is still alive.
demo_servers_leave() {
  local clients=$1 self=$2 servers_file=$3 f
  rm -f "$clients/$self"
  for f in "$clients"/*; do
    [ -e "$f" ] || continue
    if demo_servers_alive "${f##*/}"; then return 0; fi
    rm -f "$f"  # a run that ended without a word
  done
  demo_servers_stop "$servers_file"
}

# Stops the servers named in the servers file ($1), waiting up to ten
# seconds for them to end, and removes their output and the file.
demo_servers_stop() {
  local servers_file=$1 port pid out
  [ -f "$servers_file" ] || return 0
  read -r port pid out <"$servers_file" || true
  if [ -n "${pid:-}" ] && demo_servers_alive "$pid"; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do demo_servers_alive "$pid" || break; sleep 0.1; done
  fi
  rm -f "$servers_file" ${out:+"$out"}
}
