#!/usr/bin/env bash
# scripts/install-deps against stand-ins of dpkg-query, apt-get and sudo on
# the PATH: it asks dpkg once for all its packages, installs exactly those
# not installed (unknown to dpkg, removed with their settings kept), counts
# a held package as installed, and installs nothing when all are there.
# Argument: the source folder.
set -euo pipefail
SRC=$1
T="${TEST_TMPDIR:-/tmp/}install_deps.$$"
rm -rf "$T"
mkdir -p "$T/bin"
trap 'rm -rf "$T"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# dpkg-query -W -f=FORMAT PACKAGE...: each package's line in FORMAT, with
# the status "install ok installed" unless $T/status names another ("name
# status words", or "name unknown" for a package dpkg has never heard of).
cat >"$T/bin/dpkg-query" <<'STANDIN'
#!/usr/bin/env bash
dir=${0%/bin/*}
echo "$*" >>"$dir/dpkg-calls"
format="" rc=0
for a in "$@"; do
  case $a in
    -W) ;;
    -f=*) format=${a#-f=} ;;
    *)
      status=$(awk -v p="$a" '$1 == p {$1 = ""; print substr($0, 2)}' "$dir/status")
      status=${status:-install ok installed}
      if [ "$status" = unknown ]; then
        echo "dpkg-query: no packages found matching $a" >&2
        rc=1
        continue
      fi
      line=${format//'${Package}'/$a}
      line=${line//'${Status}'/$status}
      printf '%b' "$line"
      ;;
  esac
done
exit $rc
STANDIN
printf '#!/usr/bin/env bash\necho "$*" >>"${0%%/bin/*}/apt-calls"\n' >"$T/bin/apt-get"
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$T/bin/sudo"
chmod +x "$T/bin/"*

# Each case: name|status lines (;-separated)|packages installed (in the list's order).
cases=(
  "all-installed||"
  "some-missing|libsdl2-dev unknown;openbox deinstall ok config-files;trayer hold ok installed|libsdl2-dev openbox"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name status want <<<"$c"
  tr ';' '\n' <<<"$status" >"$T/status"
  rm -f "$T/dpkg-calls" "$T/apt-calls"
  PATH="$T/bin:$PATH" bash "$SRC/scripts/install-deps" >"$T/out" 2>&1 || fail "$name: install-deps failed: $(cat "$T/out")"
  calls=$(wc -l <"$T/dpkg-calls" 2>/dev/null || echo 0)
  [ "$calls" = 1 ] || fail "$name: dpkg-query asked $calls times, not once"
  got=$(awk '$1 == "install" {for (i = 2; i <= NF; i++) if ($i !~ /^-/) printf "%s%s", (n++ ? " " : ""), $i}' \
    "$T/apt-calls" 2>/dev/null || true)
  [ "$got" = "$want" ] || fail "$name: installed '$got', not '$want'"
  if [ -z "$want" ] && [ -s "$T/apt-calls" ]; then fail "$name: apt-get ran: $(cat "$T/apt-calls")"; fi
done
[ "$failures" -eq 0 ] || exit 1
echo "all cases passed"
