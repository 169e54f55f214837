#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer + UBSan) and runs
# each one for a bounded time.
#
#   tools/fuzz.sh [SECONDS] [HARNESS...]
#
# SECONDS is the time per harness (default 600; CI's smoke run uses 10).
# With no HARNESS names every fuzz/*/*_fuzz.cpp runs. Harnesses run in
# parallel, JOBS at a time (default: half the cores). New inputs go into a
# working corpus under $FUZZ_WORK (default build-fuzz/work), seeded from
# fuzz/corpus; a crash leaves its input as build-fuzz/work/<name>/crash-*
# and fails the script. Keep such an input as a regression case with
#   cp build-fuzz/work/<name>/crash-* fuzz/regressions/<name>/
# which ctest then replays in every build. To grow the committed corpus
# from a long run: afterglow_fuzz_<name> -merge=1 fuzz/corpus/<name> WORKDIR.
#
# Environment: BUILD (default build-fuzz), JOBS, FUZZ_WORK, FUZZ_FLAGS
# (extra libFuzzer flags).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
build=${BUILD:-build-fuzz}
work=${FUZZ_WORK:-$build/work}
cores=$(nproc)
jobs=${JOBS:-$(( cores > 1 ? cores / 2 : 1 ))}

if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=()
  for f in fuzz/*/*_fuzz.cpp; do
    n=$(basename "$f" _fuzz.cpp)
    harnesses+=("$n")
  done
fi

CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S . -B "$build" -DAFTERGLOW_FUZZ=ON -DAFTERGLOW_TESTS=OFF \
  -DAFTERGLOW_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target afterglow_fuzzers -j"$cores"

run_one() {
  local name=$1 dir="$work/$1"
  mkdir -p "$dir" "fuzz/corpus/$name"
  # The working corpus comes first, so new inputs land there and the
  # committed corpus stays as it is. -rss_limit_mb and -timeout turn a
  # runaway input into a finding instead of a hang.
  "$build/afterglow_fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/" -print_final_stats=1 ${FUZZ_FLAGS:-} \
    "$dir" "fuzz/corpus/$name" >"$dir.log" 2>&1
}

status=0
pids=()
names=()
for name in "${harnesses[@]}"; do
  run_one "$name" &
  pids+=($!)
  names+=("$name")
  # Keep at most $jobs running.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
done
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -1)
    echo "fuzz $name: ok, ${execs:-?} execs in ${seconds}s"
  else
    echo "fuzz $name: FAILED (see $work/$name.log)"
    grep -E 'fuzz check failed|ERROR:|runtime error|SUMMARY' "$work/$name.log" | head -5 || true
    ls "$work/$name"/crash-* "$work/$name"/timeout-* "$work/$name"/oom-* 2>/dev/null || true
    status=1
  fi
done
exit $status
