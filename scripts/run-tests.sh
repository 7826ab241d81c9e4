#!/usr/bin/env bash
# Runs the whole suite of a build tree once, then gives the tests that listen
# to a JACK dummy server (ctest label "jack") up to two more tries each.
# Those depend on the server's timing: a dummy server without real-time
# scheduling on a busy machine now and then drops a period of what a capture
# hears. Every other test has one try, so a flaky pure test shows at once; a
# fault that is really there fails every try.
#   scripts/run-tests.sh BUILD_DIR JOBS
set -uo pipefail
build_dir=$1
jobs=${2:-2}
cd "$build_dir" || exit 1

ctest --output-on-failure -j "$jobs" && exit 0

failed_log=Testing/Temporary/LastTestsFailed.log
[ -f "$failed_log" ] || exit 1
# "number:name" per line; the names of the label's tests from ctest itself.
# Parameterised tests carry "  # GetParam() = ..." after their name in the
# log but not in the listing: both are compared without it.
mapfile -t failed < <(cut -d: -f2- "$failed_log" | sed 's/  # .*//')
jack_tests=$(ctest -N -L jack | sed -n 's/^ *Test *#[0-9]*: //p' | sed 's/  # .*//')
others=()
for name in "${failed[@]}"; do
  grep -qxF -- "$name" <<<"$jack_tests" || others+=("$name")
done
if [ ${#others[@]} -gt 0 ]; then
  echo "Failed on their one try (not JACK-timed, so not tried again):"
  printf '  %s\n' "${others[@]}"
  exit 1
fi

echo "Trying the failed JACK tests again (up to two more times each): ${failed[*]}"
ctest --output-on-failure -j "$jobs" --rerun-failed -L jack --repeat until-pass:2
