#!/usr/bin/env bash
# Runs each libFuzzer target of a ZELK_FUZZ build for a bounded time, starting
# from its seed corpus (tests/fuzz/corpus/<name>) and the inputs kept from
# earlier findings (tests/fuzz/regressions/<name>). New corpus entries go to
# BUILD_DIR/fuzz-corpus; a crash, hang or sanitizer report fails the run and
# leaves the input in BUILD_DIR/fuzz-findings.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS [name]
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="$2"
only="${3:-}"
root="$(cd "$(dirname "$0")/.." && pwd)"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for symbolizer in /usr/lib/llvm-16/bin/llvm-symbolizer /usr/bin/llvm-symbolizer; do
  if [ -x "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH="$symbolizer"; break; fi
done

failed=()
for binary in "$build"/tests/fuzz/zelk_fuzz_*; do
  name="${binary##*/zelk_fuzz_}"
  if [ -n "$only" ] && [ "$only" != "$name" ]; then continue; fi
  corpus="$build/fuzz-corpus/$name"
  findings="$build/fuzz-findings/$name"
  mkdir -p "$corpus" "$findings"
  seeds=("$root/tests/fuzz/corpus/$name")
  if [ -d "$root/tests/fuzz/regressions/$name" ]; then seeds+=("$root/tests/fuzz/regressions/$name"); fi
  echo "fuzz: $name for ${seconds}s"
  if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" \
      > "$build/fuzz-$name.log" 2>&1; then
    tail -n 60 "$build/fuzz-$name.log" >&2
    failed+=("$name")
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/fuzz-$name.log" | sed "s/^/  /" || true
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (inputs in $build/fuzz-findings)" >&2
  exit 1
fi
