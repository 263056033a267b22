#!/usr/bin/env bash
# The print service's backend the way a user installs it: `cmake --install`
# into a fresh folder, the backend copied out of it into a backend folder of
# its own (mode 0700, as the README says for /usr/lib/cups/backend), then
# run as CUPS runs it for a job (job id, user, title, copies, options, the
# spooled file; DEVICE_URI, PRINTER, CONTENT_TYPE, TMPDIR and nothing else
# of the caller's environment) while a whiteboard's printer side waits in
# another process. The pages must reach it, for a program started plainly
# and for one started with VELMORA_HOME (as scripts/run starts them).
#   print_backend.sh BUILD_DIR SOURCE_DIR PRINT_RECEIVER
set -euo pipefail
BUILD=$1
SRC=$2
RECEIVER=$3
DEST=$(mktemp -d "$BUILD/print-check.XXXXXX")
RCV_PID=""
cleanup() {
  if [ -n "$RCV_PID" ]; then kill -KILL "$RCV_PID" 2>/dev/null || true; fi
  rm -rf "$DEST"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$DEST/Velmora" >/dev/null
mkdir -m 755 "$DEST/backend"
install -m 700 "$DEST/Velmora/velmoraprint" "$DEST/backend/"
BACKEND=$DEST/backend/velmoraprint
if ldd "$BACKEND" | grep -q "not found"; then fail "the copied backend misses a library: $(ldd "$BACKEND")"; fi
if ldd "$BACKEND" | grep -q "$DEST/Velmora"; then fail "the copied backend loads from the program folder"; fi

# The job's user is the one running the test (CUPS runs a 0700 backend as
# root; root prints here as himself). The session's runtime folder is the
# test's own, so nothing reaches the user's real whiteboard.
ME=$(id -un)
RUN=$DEST/run
mkdir -m 700 "$RUN" "$DEST/spool"
printf '%%PDF-1.4\nFAKEPDF pages=2\n%%%%EOF\n' >"$DEST/spool/d00042-001"

# case: how the whiteboard's program is started (extra environment)
for home in "" "$DEST/demo-home"; do
  PAGES=$DEST/pages${home:+-home}
  mkdir -p "$PAGES"
  env_args=(XDG_RUNTIME_DIR="$RUN")
  [ -z "$home" ] || { mkdir -p "$home"; env_args+=(VELMORA_HOME="$home"); }
  exec 3< <(exec env "${env_args[@]}" "$RECEIVER" "$PAGES" 120)
  RCV_PID=$!
  read -r -t 60 -u 3 line || true
  [ "${line:-}" = ready ] || fail "the whiteboard side did not start (${home:-plain})"
  set +e
  said=$(cd / && env -i PATH="$SRC/slatepad/tests/fakebin:/usr/bin:/bin" DEVICE_URI=velmoraprint:/ \
    PRINTER=Velmora_Virtual_Printer CONTENT_TYPE=application/pdf TMPDIR="$DEST/spool" \
    FAKE_PAGE_PNG="$SRC/slatepad/tests/data/jobs/page.png" XDG_RUNTIME_DIR="$RUN" \
    "$BACKEND" 42 "$ME" "Quarterly report.pdf" 1 "" "$DEST/spool/d00042-001" 2>&1)
  status=$?
  set -e
  [ "$status" = 0 ] || fail "the backend ended with status $status (${home:-plain}): $said"
  got=()
  while read -r -t 60 -u 3 line; do
    [ "$line" = done ] && break
    got+=("$line")
  done
  wait "$RCV_PID" || fail "the whiteboard side got no print (${home:-plain}): $said"
  RCV_PID=""
  [ "${got[*]}" = "$PAGES/Quarterly report-421.png $PAGES/Quarterly report-422.png" ] ||
    fail "pages delivered (${home:-plain}): ${got[*]}"
  for p in "${got[@]}"; do [ -s "$p" ] || fail "page $p is empty"; done
done
echo "the copied backend delivered both prints"
