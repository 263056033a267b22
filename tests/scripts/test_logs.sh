#!/usr/bin/env bash
# The suite's own check of the tests' folders lists the tests with ctest; it
# must leave alone the logs of the ctest run it is part of (the LastTest.log
# that scripts/test keeps holds every test's output, and ctest writes it
# through LastTest.log.tmp while the run goes on). Run against a build folder
# of two well-kept tests whose logs are being written.
# Arguments: the source folder, cmake, ctest.
set -euo pipefail
SRC=$1 CMAKE=$2 CTEST=$3
T="${TMPDIR:-/tmp}/test_logs.$$"
rm -rf "$T"
trap 'rm -rf "$T"' EXIT
B="$T/build"
mkdir -p "$B/Testing/Temporary"
{
  for name in first second; do
    own="$B/test-home/$name"
    mkdir -p "$own/home" "$own/run" "$own/tmp"
    echo "add_test($name \"/bin/true\")"
    echo "set_tests_properties($name PROPERTIES ENVIRONMENT_MODIFICATION \"HOME=set:$own/home;XDG_RUNTIME_DIR=set:$own/run;TMPDIR=set:$own/tmp;XDG_CONFIG_HOME=unset:;DBUS_SESSION_BUS_ADDRESS=unset:;VELMORA_HOME=unset:\")"
  done
} >"$B/CTestTestfile.cmake"
printf 'the output of every test so far\n' >"$B/Testing/Temporary/LastTest.log.tmp"
printf 'the last run whole\n' >"$B/Testing/Temporary/LastTest.log"
cp -r "$B/Testing" "$T/before"

"$CMAKE" -DBUILD="$B" -DCTEST="$CTEST" -P "$SRC/cmake/CheckTestFolders.cmake"

if ! diff -r "$T/before" "$B/Testing"; then
  echo "FAILED: the check changed the running suite's logs in $B/Testing (above)" >&2
  exit 1
fi
echo "the suite's logs are as they were"
