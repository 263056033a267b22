#!/bin/sh
# Runs a program of a sanitizer build (a test, or a tool the build runs) with
# every sanitizer report of it and of each process it starts written to a
# folder of its own: a report fails the run even when the process that wrote
# it was killed or its exit status went unread. The reports are printed to
# standard error; a folder with reports is kept.
# Usage: SanitizedRun.sh <folder for the runs' reports> <program> [args...]
root=$1
shift
mkdir -p "$root" || exit 1
dir=$(mktemp -d "$root/run.XXXXXX") || exit 1
for v in ASAN_OPTIONS TSAN_OPTIONS UBSAN_OPTIONS; do
  eval "old=\${$v:-}"
  export "$v=${old:+$old:}log_path=$dir/report"
done
# Leaks inside system libraries (tests/lsan.supp says which and why) are
# none of ours, for every program the run starts.
case "${LSAN_OPTIONS:-}" in
  *suppressions=*) ;;
  *) export "LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/lsan.supp" ;;
esac
# Races inside system libraries not built with ThreadSanitizer
# (tests/tsan.supp says which and why).
case "${TSAN_OPTIONS:-}" in
  *suppressions=*) ;;
  *) export "TSAN_OPTIONS=${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/tsan.supp" ;;
esac
# The sanitizers' own record of dynamic thread-local blocks is left off: for
# a block whose address falls 16 bytes past a page they guess its size from
# the bytes before it (a layout of old C libraries). ThreadSanitizer then
# maps shadow for hundreds of terabytes and the process dies ("failed to
# allocate ... at address 100400001000", status 66: gnutls' exit handler
# first touching its thread-locals), and LeakSanitizer's scan reads past
# the block and fails ("Tracer caught signal 11", in web engine tests). The
# C library takes those blocks from malloc, which the sanitizers see anyway.
for v in ASAN_OPTIONS TSAN_OPTIONS; do
  eval "old=\${$v:-}"
  case "$old" in
    *intercept_tls_get_addr=*) ;;
    *) export "$v=${old:+$old:}intercept_tls_get_addr=0" ;;
  esac
done
# GLib's slice allocator hands chunks from thread to thread under a lock of
# its own (a futex) that the sanitizers do not see: a chunk one thread gave
# back and another took seemed to race. With this GLib takes each from
# malloc, whose blocks the sanitizers follow.
export G_SLICE=always-malloc
# A leak check that found only suppressed leaks would otherwise write their
# count to a report file, which is no finding.
export "LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
"$@"
rc=$?
found=
for f in "$dir"/report.*; do
  [ -e "$f" ] || continue
  found=1
  echo "SanitizedRun: sanitizer report $f (of $1):" >&2
  cat "$f" >&2
done
if [ -n "$found" ]; then
  [ "$rc" -eq 0 ] && rc=1
  echo "SanitizedRun: $1 failed on the sanitizer reports above (kept in $dir)" >&2
else
  rm -rf "$dir"
fi
exit "$rc"
