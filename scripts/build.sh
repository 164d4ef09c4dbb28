#!/usr/bin/env bash
# Configures and builds one configuration: build.sh release|test [cmake target...]
#   release: optimised build of every target (deliverables, tools, benchmarks)
#   test:    Debug build with AddressSanitizer and UndefinedBehaviorSanitizer, tests only
#   tsan:    Debug build with ThreadSanitizer; with no target given, only the test executables
#            labelled "concurrency"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true

case "$kind" in
  release) dir="$root/build/release"; flags=(-DCMAKE_BUILD_TYPE=Release -DLUMI_SANITIZE=OFF -DLUMI_BUILD_TESTS=OFF -DLUMI_BUILD_BENCH=ON) ;;
  test)    dir="$root/build/test"; flags=(-DCMAKE_BUILD_TYPE=Debug -DLUMI_SANITIZE=ON -DLUMI_BUILD_TESTS=ON -DLUMI_BUILD_BENCH=OFF) ;;
  tsan)    dir="$root/build/tsan"; flags=(-DCMAKE_BUILD_TYPE=Debug -DLUMI_SANITIZE=OFF -DLUMI_TSAN=ON -DLUMI_BUILD_TESTS=ON -DLUMI_BUILD_BENCH=OFF)
           [ $# -gt 0 ] || set -- lumicore_concurrency_tests jucenorvanelib_concurrency_tests wrapperlib_concurrency_tests lumibridge_concurrency_tests ;;
  *) echo "usage: $0 release|test|tsan [target...]" >&2; exit 2 ;;
esac

# JUCE stamps __DATE__ into its sources: without this ccache never hits on them.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}
jobs=$(nproc)
# The big translation units of JUCE need memory; keep one job per 2 GiB at most.
mem_jobs=$(( $(awk '/MemTotal/ {print int($2 / 2097152)}' /proc/meminfo) ))
[ "$mem_jobs" -ge 1 ] && [ "$mem_jobs" -lt "$jobs" ] && jobs=$mem_jobs

cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$dir" -j "$jobs" --target "$@"
else
  cmake --build "$dir" -j "$jobs"
fi
