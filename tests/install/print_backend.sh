#!/usr/bin/env bash
# The print service's backend the way a user installs it: `cmake --install`
# into a fresh folder, the backend copied out of it into a backend folder of
# its own (mode 0700, as the README says for /usr/lib/cups/backend), then
# run as CUPS runs it for a job (job id, user, title, copies, options, the
# spooled file; DEVICE_URI, PRINTER, CONTENT_TYPE, TMPDIR and nothing else
# of the caller's environment but a sanitizer build's settings) while a
# whiteboard's printer side waits in another process. The pages must reach
# it, for a program started plainly and for one started with VELMORA_HOME
# (as scripts/run starts them).
# Then, where it may (as root, with CUPS and poppler installed), the same
# through a print service of its own (a private cupsd) with two accounts
# made for the test: printerinstall run by each, one's print claiming to be
# the other's (lp -U) reaches nobody, the other's own print reaches his
# whiteboard, each removal leaves the queue to whoever remains.
#   print_backend.sh BUILD_DIR SOURCE_DIR PRINT_RECEIVER
set -euo pipefail
BUILD=$1
SRC=$2
RECEIVER=$3
DEST=$(mktemp -d "$BUILD/print-check.XXXXXX")
RCV_PID=""
CUPSD_PID=""
ACCOUNTS=()
GROUP=""
cleanup() {
  if [ -n "$RCV_PID" ]; then kill -KILL "$RCV_PID" 2>/dev/null || true; fi
  if [ -n "$CUPSD_PID" ]; then kill -TERM "$CUPSD_PID" 2>/dev/null || true; wait "$CUPSD_PID" 2>/dev/null || true; fi
  for a in "${ACCOUNTS[@]}"; do userdel "$a" 2>/dev/null || true; done
  if [ -n "$GROUP" ]; then groupdel "$GROUP" 2>/dev/null || true; fi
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
AUTH=(AUTH_INFO_REQUIRED=none AUTH_USERNAME="$ME")  # the service authenticated the user
RUN=$DEST/run
mkdir -m 700 "$RUN" "$DEST/spool"
printf '%%PDF-1.4\nFAKEPDF pages=2\n%%%%EOF\n' >"$DEST/spool/d00042-001"

# In a sanitizer build the backend takes the sanitizers' settings of the
# run too (cmake/SanitizedRun.sh: the folder its reports go to, the
# suppressions, GLib taking its slices from malloc), which a print service
# would not give it.
SANITIZERS=()
for v in ASAN_OPTIONS TSAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS G_SLICE; do
  [ -z "${!v:-}" ] || SANITIZERS+=("$v=${!v}")
done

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
    PRINTER=Velmora_Virtual_Printer CONTENT_TYPE=application/pdf TMPDIR="$DEST/spool" "${AUTH[@]}" \
    FAKE_PAGE_PNG="$SRC/slatepad/tests/data/jobs/page.png" XDG_RUNTIME_DIR="$RUN" "${SANITIZERS[@]}" \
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

# ---- through a print service of the test's own, with two accounts ----------
skip() {
  echo "the part with a real print service is skipped: $*"
  exit 0
}
[ "$(id -u)" = 0 ] || skip "it needs root (accounts of its own, a service that runs its backends as root)"
for tool in cupsd lp lpadmin lpstat useradd userdel groupadd groupdel setpriv setsid timeout pdftoppm pdfinfo; do
  PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null || skip "no $tool"
done
CUPSD=$(PATH=$PATH:/usr/sbin command -v cupsd)
LPADMIN=$(PATH=$PATH:/usr/sbin command -v lpadmin)
FILTERS=/usr/lib/cups/filter
[ -x "$FILTERS/pdftopdf" ] || skip "no $FILTERS/pdftopdf (cups-filters)"
[ -x "$(dirname "$FILTERS")/daemon/cups-exec" ] || skip "no cups-exec beside $FILTERS"

C=$DEST/cups
chmod 755 "$DEST"
mkdir -p "$C/conf/ppd" "$C/bin/backend" "$C/spool/tmp" "$C/cache" "$C/state" "$C/log" "$C/homes"
ln -s "$FILTERS" "$C/bin/filter"
ln -s "$(dirname "$FILTERS")/daemon" "$C/bin/daemon"  # cups-exec starts the filters
install -m 700 "$DEST/Velmora/velmoraprint" "$C/bin/backend/"
SOCK=$C/cups.sock
GROUP=vpadm$$
groupadd "$GROUP"
A=vpa$$ B=vpb$$
for u in "$A" "$B"; do
  useradd --home-dir "$C/homes/$u" --create-home --user-group --groups "$GROUP" --shell /bin/sh "$u"
  ACCOUNTS+=("$u")
done
cat >"$C/conf/cups-files.conf" <<CONF
SystemGroup root $GROUP
PeerCred on
ServerRoot $C/conf
ServerBin $C/bin
RequestRoot $C/spool
TempDir $C/spool/tmp
CacheDir $C/cache
StateDir $C/state
AccessLog $C/log/access_log
ErrorLog $C/log/error_log
PageLog $C/log/page_log
User lp
Group lp
CONF
# The stock policies ("authenticated" among them), on a socket of its own.
cat >"$C/conf/cupsd.conf" <<CONF
LogLevel info
Listen $SOCK
Browsing No
DefaultAuthType Basic
WebInterface No
<Location />
  Order allow,deny
</Location>
<Policy default>
  <Limit Create-Job Print-Job Print-URI Validate-Job>
    Order deny,allow
  </Limit>
  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job CUPS-Get-Document>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices Pause-Printer Resume-Printer Enable-Printer Disable-Printer CUPS-Accept-Jobs CUPS-Reject-Jobs Cancel-Jobs>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Cancel-Job CUPS-Authenticate-Job>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
<Policy authenticated>
  <Limit Create-Job Print-Job Print-URI Validate-Job>
    AuthType Default
    Order deny,allow
  </Limit>
  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job CUPS-Get-Document>
    AuthType Default
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default Pause-Printer Resume-Printer Enable-Printer Disable-Printer CUPS-Accept-Jobs CUPS-Reject-Jobs Cancel-Jobs>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Cancel-Job CUPS-Authenticate-Job>
    AuthType Default
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
"$CUPSD" -f -c "$C/conf/cupsd.conf" -s "$C/conf/cups-files.conf" </dev/null >"$C/log/cupsd.out" 2>&1 &
CUPSD_PID=$!
export CUPS_SERVER=$SOCK
# Waits until the service's log has a line with the text (within 90 s).
wait_log() {
  local pid rc
  exec 5< <(exec timeout 90 tail -n +1 -F "$C/log/error_log" 2>/dev/null)
  pid=$!
  grep -q -m1 -F -- "$1" <&5
  rc=$?
  kill "$pid" 2>/dev/null || true
  exec 5<&-
  return $rc
}
wait_log "Listening to $SOCK" || fail "cupsd did not start: $(cat "$C/log/cupsd.out" "$C/log/error_log" 2>/dev/null)"
# As a user, without a terminal (lp cannot ask for a password), in his home
# and with no session's runtime folder, as over ssh.
as() {
  local u=$1
  shift
  setsid -w setpriv --reuid="$u" --regid="$u" --init-groups -- env -i PATH=/usr/bin:/bin:/usr/sbin \
    HOME="$C/homes/$u" USER="$u" LOGNAME="$u" CUPS_SERVER="$SOCK" VELMORA_DISPLAY=headless LC_ALL=C "$@" </dev/null
}
# Each user installs: one queue that admits both.
for u in "$A" "$B"; do
  said=$(as "$u" "$DEST/Velmora/printerinstall" 2>&1) || fail "printerinstall as $u: $said"
done
users=$(LC_ALL=C lpstat -U root -l -p Velmora_Virtual_Printer | sed -n '/Users allowed:/,/Forms allowed:/p')
for u in "$A" "$B"; do grep -qx "		$u" <<<"$users" || fail "the queue does not admit $u: $users"; done
# A queue made by hand under the default policy, which believes any name.
"$LPADMIN" -p Hand -v velmoraprint:/ -P "$DEST/Velmora/VelmoraPrinter.ppd" -o printer-error-policy=abort-job -E 2>/dev/null

# B's whiteboard, started without a session's runtime folder.
PAGES=$C/homes/$B/pages
as "$B" mkdir -m 700 "$PAGES"
exec 4< <(exec setpriv --reuid="$B" --regid="$B" --init-groups -- env -i PATH=/usr/bin:/bin HOME="$C/homes/$B" \
  "$RECEIVER" "$PAGES" 120)
RCV_PID=$!
read -r -t 60 -u 4 line || true
[ "${line:-}" = ready ] || fail "B's whiteboard side did not start"

DOC=$C/doc.pdf
cp "$SRC/slatepad/tests/data/jobs/note.pdf" "$DOC"
chmod 644 "$DOC"
# A claims to print for B: the queue asks who he is, and he cannot say B.
if said=$(as "$A" lp -U "$B" -d Velmora_Virtual_Printer -t "from A" "$DOC" 2>&1); then
  fail "A's print for B was taken: $said"
fi
# Where the service believes the name, the backend refuses the job.
said=$(as "$A" lp -U "$B" -d Hand -t "from A" "$DOC" 2>&1) || fail "the hand-made queue refused A's job: $said"
job=$(sed -n 's/^request id is \(Hand-[0-9]*\).*/\1/p' <<<"$said")
[ -n "$job" ] || fail "no job id: $said"
wait_log "[Job ${job#Hand-}] the print service did not authenticate" ||
  fail "the backend did not refuse A's job for B: $(cat "$C/log/error_log")"
# B's own print reaches his whiteboard, and is the first it gets.
said=$(as "$B" lp -d Velmora_Virtual_Printer -t "from B" "$DOC" 2>&1) || fail "B's print was refused: $said"
job=$(sed -n 's/^request id is Velmora_Virtual_Printer-\([0-9]*\).*/\1/p' <<<"$said")
got=()
while read -r -t 120 -u 4 line; do
  [ "$line" = done ] && break
  got+=("$line")
done
[ "${got[*]:-}" = "$PAGES/from B-${job}1.png" ] ||
  fail "B's whiteboard got: ${got[*]:-nothing} (job $job): $(cat "$C/log/error_log")"
wait "$RCV_PID" || fail "B's whiteboard side ended badly"
RCV_PID=""

# A removes his printer: the queue stays for B; then B's removal takes it.
as "$A" "$DEST/Velmora/printerinstall" /UnInstall >/dev/null 2>&1 || fail "printerinstall /UnInstall as A"
users=$(LC_ALL=C lpstat -U root -l -p Velmora_Virtual_Printer | sed -n '/Users allowed:/,/Forms allowed:/p')
grep -qx "		$B" <<<"$users" && ! grep -qx "		$A" <<<"$users" || fail "after A's removal: $users"
as "$B" "$DEST/Velmora/printerinstall" /UnInstall >/dev/null 2>&1 || fail "printerinstall /UnInstall as B"
if lpstat -U root -p Velmora_Virtual_Printer >/dev/null 2>&1; then fail "the queue stayed after its last user"; fi
echo "through a print service: A's print for B reached nobody, B's own reached his whiteboard"
