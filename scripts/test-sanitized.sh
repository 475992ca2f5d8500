#!/usr/bin/env bash
# Runs CTest in a sanitizer build. Every report fails the run: the sanitizers
# stop the process at the first one, and since reports of child processes
# (zelk --serve started by the bridge tests) would otherwise only show as an
# odd exit status, each report is also written to a log that is checked here.
# Usage: scripts/test-sanitized.sh BUILD_DIR [ctest arguments...]
set -euo pipefail
build="$1"
shift
root="$(cd "$(dirname "$0")/.." && pwd)"
logs="$(cd "$build" && pwd)/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"

common="halt_on_error=1:print_stacktrace=1:log_path=$logs/report"
export ASAN_OPTIONS="$common:abort_on_error=0:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="$common"
export LSAN_OPTIONS="suppressions=$root/cmake/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="$common:second_deadlock_stack=1:suppressions=$root/cmake/tsan.supp"

status=0
(cd "$build" && ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 900 "$@") || status=$?

if compgen -G "$logs/report*" > /dev/null; then
  echo "sanitizer reports:" >&2
  for report in "$logs"/report*; do
    echo "==== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit $status
