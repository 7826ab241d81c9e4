#!/usr/bin/env bash
# Runs every fuzzer of a build for a bounded time each and prints libFuzzer's
# closing figures. Usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# The seeds in fuzz/corpus/<target>/ are read, never written: what a run
# finds worth keeping goes to BUILD_DIR/fuzz-corpus/<target>/, and inputs that
# crash to BUILD_DIR/fuzz-artifacts/. Exits 1 when any target failed.
set -uo pipefail

build=${1:?build directory}
seconds=${2:?seconds per target}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(datagram midi_list grid keywords note_names decoder settings_file kit_xml kit_archive midi_in page_request pad_socket osc)

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
failed=0
for target in "${targets[@]}"; do
  binary="$build/fuzz/fuzz_$target"
  corpus="$build/fuzz-corpus/$target"
  log="$build/fuzz-logs/$target.log"
  mkdir -p "$corpus"
  echo "== $target: ${seconds}s"
  LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0" \
  "$binary" "$corpus" "$here/corpus/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$build/fuzz-artifacts/$target-" \
    >"$log" 2>&1
  status=$?
  grep -E '^#[0-9]+[[:space:]]+DONE|^Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb' "$log"
  if [ $status -ne 0 ]; then
    failed=1
    echo "!! $target failed (exit $status); see $log"
    grep -E 'ERROR: |SUMMARY: |Test unit written to' "$log" | head -5
  fi
done
exit $failed
