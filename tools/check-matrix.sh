#!/usr/bin/env bash
# The determinism matrix: builds the show with each compiler and
# optimisation level, plays it headless with no keys and with Esc at several
# polls, and requires every build's trace to be byte for byte the same (and
# the same as tests/golden/*.trace where those exist). Where the golden trace
# test exists, each build also runs it.
#
#   tools/check-matrix.sh [CONFIG...]
#
# CONFIG is COMPILER-OLEVEL with COMPILER gcc or clang and OLEVEL O0..O3,
# or built:DIR for the afterglow already built in DIR (not rebuilt, and its
# golden test not run here: that build's own ctest runs it). The default is
# the full matrix: gcc-O0 gcc-O3 clang-O0 clang-O3. CI runs
# `tools/check-matrix.sh built:build built:build-asan clang-O3`: the README's
# GCC build as the reference, the sanitizer build's show runs, and a clang
# -O3 build.
#
# Environment: MATRIX_PREFIX (build directory prefix, default build-matrix),
# REFERENCE (a directory of traces from another build to compare against,
# e.g. one made by this script; default: the first CONFIG's traces),
# MATRIX_TESTS=0 (build only the program, never the golden test),
# JOBS (parallel compile jobs, default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(gcc-O0 gcc-O3 clang-O0 clang-O3)
prefix=${MATRIX_PREFIX:-build-matrix}
jobs=${JOBS:-$(nproc)}

# Key scripts: none (the whole show), Esc in several scenes and at the last
# polls, and an Esc pressed and released before a later one.
cases=(none esc-down@p1 esc-down@p100 esc-down@p300 esc-down@p600 esc-down@p1000 esc-down@p1449
       esc-down@p1450 esc-down@p250,esc-up@p251,esc-down@p700)

golden_test=tests/scenes/golden_trace_test.cpp
have_golden=no
[ -f "$golden_test" ] && [ "${MATRIX_TESTS:-1}" != 0 ] && have_golden=yes

reference=${REFERENCE:-}
failures=0

for cfg in "${configs[@]}"; do
  run_golden=$have_golden
  if [ "${cfg%%:*}" = built ]; then
    dir=${cfg#built:}
    run_golden=no
    [ -x "$dir/afterglow" ] || { echo "check-matrix: no afterglow in $dir" >&2; exit 2; }
    echo "== $cfg"
  else
    compiler=${cfg%-*}
    olevel=${cfg#*-}
    case $compiler in
      gcc) cc=gcc cxx=g++ ;;
      clang) cc=clang cxx=clang++ ;;
      *) echo "check-matrix: unknown compiler in '$cfg' (gcc or clang)" >&2; exit 2 ;;
    esac
    case $olevel in O0|O1|O2|O3) ;; *) echo "check-matrix: unknown level in '$cfg' (O0..O3)" >&2; exit 2 ;; esac
    dir=$prefix-$cfg
    echo "== $cfg ($dir)"
    tests=OFF
    targets=(afterglow)
    if [ $run_golden = yes ]; then tests=ON; targets+=(afterglow_tests); fi
    CC=$cc CXX=$cxx cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS_RELEASE="-$olevel" -DCMAKE_C_FLAGS_RELEASE="-$olevel" \
      -DAFTERGLOW_BENCH=OFF -DAFTERGLOW_TESTS=$tests >/dev/null
    cmake --build "$dir" --target "${targets[@]}" -j"$jobs" >"$dir/build.log" 2>&1 || {
      tail -30 "$dir/build.log"; echo "check-matrix: $cfg does not build" >&2; exit 1; }
  fi

  out=$dir/traces
  rm -rf "$out"
  mkdir -p "$out"
  for c in "${cases[@]}"; do
    args=(--headless --trace "$out/$c.trace")
    [ "$c" = none ] || args+=(--keys "$c")
    rc=0
    "$dir/afterglow" "${args[@]}" || rc=$?
    if [ $rc -ne 0 ]; then
      echo "FAIL $cfg $c: afterglow exited $rc"
      failures=$((failures + 1))
    fi
  done
  echo "   $(tail -1 "$out/none.trace")"

  if [ -z "$reference" ]; then
    reference=$out
    echo "   (reference traces)"
  else
    for c in "${cases[@]}"; do
      if ! cmp -s "$reference/$c.trace" "$out/$c.trace"; then
        echo "FAIL $cfg $c: trace differs from $reference/$c.trace at:"
        diff "$reference/$c.trace" "$out/$c.trace" | head -4
        failures=$((failures + 1))
      fi
    done
  fi

  # The committed golden traces, where they exist.
  for pair in none:show esc-down@p300:show-esc-p300; do
    golden=tests/golden/${pair#*:}.trace
    if [ -f "$golden" ] && ! cmp -s "$golden" "$out/${pair%%:*}.trace"; then
      echo "FAIL $cfg ${pair%%:*}: trace differs from $golden"
      failures=$((failures + 1))
    fi
  done

  if [ $run_golden = yes ]; then
    if ! ctest --test-dir "$dir" -R '[Gg]olden' --no-tests=error --output-on-failure >"$dir/golden.log" 2>&1; then
      tail -20 "$dir/golden.log"
      echo "FAIL $cfg: golden trace test"
      failures=$((failures + 1))
    else
      echo "   golden trace test: $(grep -E 'tests passed' "$dir/golden.log")"
    fi
  fi
done

if [ $failures -gt 0 ]; then
  echo "check-matrix: $failures failure(s)"
  exit 1
fi
echo "check-matrix: ${#configs[@]} build(s), ${#cases[@]} traces each, all identical"
