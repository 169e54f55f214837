#!/usr/bin/env bash
# The window's processor cost: plays the whole show in a window on a private
# Xvfb (no GPU, so the window draws without one) and prints the program's
# user and system time over its wall time, as a share of one core. A space
# at the final key wait ends the run.
#
#   tools/window-cpu.sh [BUILD_DIR] [-- AFTERGLOW_OPTIONS...]
#
# BUILD_DIR defaults to build. Options after -- go to afterglow, e.g.
# `-- --fullscreen` or `-- --scale 1`. RUNS (default 3) runs are made; each
# prints a line, then the median share.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build=$1; shift; fi
[ $# -gt 0 ] && [ "$1" = "--" ] && shift
runs=${RUNS:-3}
program="$build/afterglow"
[ -x "$program" ] || { echo "window-cpu: $program is not built" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "window-cpu: Xvfb is not installed (apt install xvfb)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Xvfb picks a free display number and writes it to the descriptor.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "window-cpu: Xvfb did not start" >&2; exit 1; }
display=":$(head -n1 "$work/display")"

shares=()
for i in $(seq "$runs"); do
  TIMEFORMAT='%U %S %R'
  if ! { time DISPLAY=$display WAYLAND_DISPLAY= "$program" --keys space-down@p1450 "$@" >/dev/null 2>"$work/err"; } 2>"$work/time"; then
    echo "window-cpu: afterglow failed: $(head -n1 "$work/err")" >&2
    exit 1
  fi
  read -r user sys wall <"$work/time"
  share=$(awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN { printf "%.2f", (u + s) * 100 / w }')
  echo "run $i: user ${user} s, system ${sys} s, wall ${wall} s: ${share} % of one core"
  shares+=("$share")
done
median=$(printf '%s\n' "${shares[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
echo "median: ${median} % of one core"
