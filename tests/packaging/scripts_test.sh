#!/usr/bin/env bash
# scripts/run and scripts/test configure a build tree alike, so that either builds on what the
# other built instead of building it all again; scripts/run leaves a configured tree as it is.
# Runs copies of the scripts with a cmake that records how it is called and stops them at the
# first build, and a setup that installs nothing.
#   scripts_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kq-scripts-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$scratch/tree/scripts" "$scratch/bin"
cp "$source_dir"/scripts/{run,test,configure} "$scratch/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$scratch/tree/scripts/setup"
cat >"$scratch/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
# A build ends the script under test; a configure is recorded and leaves a build.ninja.
[ "$1" = --build ] && exit 1
printf '%q ' "$@" >>"$KQ_CMAKE_LOG"
echo >>"$KQ_CMAKE_LOG"
while [ $# -gt 0 ]; do
  [ "$1" = -B ] && mkdir -p "$2" && touch "$2/build.ninja"
  shift
done
FAKE
chmod +x "$scratch/bin/cmake" "$scratch/tree/scripts/setup"

# Prints the configures the script ran on a build tree of the given state.
configures() {
  local script=$1 build=$scratch/build-$1-$2
  rm -rf "$build"
  [ "$2" = configured ] && mkdir -p "$build" && touch "$build/build.ninja"
  : >"$scratch/log"
  PATH=$scratch/bin:$PATH KQ_CMAKE_LOG=$scratch/log KQ_BUILD_DIR=$build \
    "$scratch/tree/scripts/$script" >/dev/null 2>&1 || true
  sed "s|$build|BUILD|g" "$scratch/log"
}

run=$(configures run fresh)
test=$(configures test fresh)
[ -n "$run" ] || fail "scripts/run did not configure a fresh tree"
[ "$(wc -l <<<"$run")" -eq 1 ] || fail "scripts/run configured more than once: $run"
[ "$run" = "$test" ] || fail "scripts/run and scripts/test configure differently:
  run:  $run
  test: $test"
[ -z "$(configures run configured)" ] || fail "scripts/run configured a configured tree again"
echo "scripts/run and scripts/test configure alike: $run"
