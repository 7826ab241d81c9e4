#!/usr/bin/env bash
# clang-tidy with the repository's .clang-tidy over every source file of src/
# and tools/ in a build tree's compile commands; exits non-zero on any
# finding (the configuration makes every warning an error).
#   scripts/run-clang-tidy.sh BUILD_DIR JOBS
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "$1" && pwd)
jobs=${2:-2}
[ -f "$build_dir/compile_commands.json" ] || { echo "no compile_commands.json in $build_dir" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -p "$build_dir" -j "$jobs" -quiet "^$root/(src|tools)/.*\.cpp$" >"$log" 2>&1 || status=$?
# Its progress lines and the counts of warnings it hid are noise; the
# findings and any error are what matter.
grep -E "(warning|error):" -A3 "$log" || true
if [ $status -ne 0 ]; then
  echo "clang-tidy: findings above (see .clang-tidy)" >&2
  exit 1
fi
echo "clang-tidy: no findings"
