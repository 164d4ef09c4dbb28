#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test configuration and runs every test, then
# runs the concurrency tests again in a ThreadSanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" test
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$root/build/test" --output-on-failure -j "$(nproc)" --timeout 600

# The tests that start threads, again under ThreadSanitizer.
"$root/scripts/build.sh" tsan
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  ctest --test-dir "$root/build/tsan" -L concurrency --output-on-failure -j "$(nproc)" --timeout 600
