#!/usr/bin/env bash
# include_rules on small trees: a header of an include/ folder the README's
# layout map does not name fails; what it counts as the tree is what the
# repository tracks in a git checkout, so a build folder of any name inside
# it (an IDE's cmake-build-debug, out/, a hidden folder) with the programs'
# rotated logs and an editor's swap file fails nothing; a leftover the
# repository tracks still fails. Outside a checkout (an unpacked archive)
# build folders are known by their CMakeCache.txt and hidden folders are
# left out.
# Arguments: include_rules.
set -euo pipefail
RULES_BIN=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# A git of the checkout that runs this test must not reach the small trees.
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_OBJECT_DIRECTORY GIT_COMMON_DIR
HAVE_GIT=1
command -v git >/dev/null || HAVE_GIT=""

# A tree that passes: one layer with its interface, its README's layout map,
# scripts/.
make_tree() {
  mkdir -p "$1/lib/include" "$1/scripts"
  printf '1 lib\n' >"$1/layers.txt"
  printf '# T\n\n## Layout\n\n    lib/       a library; include/ (api.h)\n    scripts/   install-deps\n\n## End\n' >"$1/README.md"
  printf '#pragma once\n' >"$1/lib/include/api.h"
  printf '#!/bin/sh\n' >"$1/scripts/install-deps"
  printf '#include "a.h"\n' >"$1/lib/a.cpp"
  printf '#pragma once\n' >"$1/lib/a.h"
}

# Each case: name|kind (git: a checkout, the tree added; tar: no
# checkout)|files made after that, blank-separated (a path ending in
# "+" is added to the checkout)|status|a line the output must hold.
cases=(
  "ide-build-folder|git|cmake-build-debug/CMakeCache.txt cmake-build-debug/log/Velmora.log.bak cmake-build-debug/log/.Velmora.ini.swp|0|the repository's file list"
  "out-folder|git|out/build/x64-Debug/log/roomhop.log.bak out/notes.txt~|0|"
  "hidden-folder|git|.vscode/settings.json.bak .cache/clangd/index.orig|0|"
  "tracked-leftover|git|lib/b.cpp.orig+|1|lib/b.cpp.orig: a patch tool's or editor's leftover"
  "archive-build-folder|tar|cmake-build-debug/CMakeCache.txt cmake-build-debug/log/Velmora.log.bak|0|the files under the folder"
  "archive-out-folder|tar|out/build/x64/CMakeCache.txt out/build/x64/log/Velmora.log.bak|0|"
  "archive-hidden-folder|tar|.idea/workspace.xml~|0|"
  "archive-leftover|tar|lib/c.cpp.rej|1|lib/c.cpp.rej: a patch tool's or editor's leftover"
  "header-not-in-the-map|git|lib/include/apis.h+|1|the layout map does not name lib/include/apis.h"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name kind made want_status want_line <<<"$c"
  if [ "$kind" = git ] && [ -z "$HAVE_GIT" ]; then
    echo "$name: skipped, git is not installed"
    continue
  fi
  tree="$T/$name"
  make_tree "$tree"
  if [ "$kind" = git ]; then
    git -C "$tree" init -q
    git -C "$tree" add -A
  fi
  for f in $made; do
    mkdir -p "$(dirname "$tree/${f%+}")"
    : >"$tree/${f%+}"
    if [ "$f" != "${f%+}" ]; then git -C "$tree" add -f "${f%+}"; fi
  done
  status=0
  out=$("$RULES_BIN" "$tree" "$tree/layers.txt" "$tree/README.md" 2>&1) || status=$?
  [ "$status" = "$want_status" ] || fail "$name: status $status, not $want_status: $out"
  if [ -n "$want_line" ] && ! grep -qF -- "$want_line" <<<"$out"; then fail "$name: no '$want_line' in: $out"; fi
done
[ "$failures" -eq 0 ] || exit 1
echo "all cases passed"
