#!/usr/bin/env bash
# Regenerates the golden traces of the whole show. Run it only when a change
# to what the show draws is intended, and say so in the commit message.
#   tools/regen-golden.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target afterglow -j"$(nproc)"
"$build/afterglow" --headless --trace tests/golden/show.trace
"$build/afterglow" --headless --keys esc-down@p300 --trace tests/golden/show-esc-p300.trace
wc -l tests/golden/show.trace tests/golden/show-esc-p300.trace
