#!/bin/sh
# Times whole recordings through the command line, as a user runs them: for
# each case the file's size, the wall time and the peak memory (resident set,
# from /usr/bin/time), the median of several runs. With a second program the
# two run in turn, case by case, so that both meet the same load.
#
#   tools/record-bench.sh [-n RUNS] [-c CASES] PROGRAM [OTHER_PROGRAM]
#
# CASES is a space-separated list of FILE-KIND@WxH (default: every case
# below); extra options for the recordings can be given in RECORD_OPTIONS.
#   tools/record-bench.sh -n 5 build/afterglow ../main/build/afterglow
#   tools/record-bench.sh -c "gif@480x360 mp4@960x720" build/afterglow
set -eu

runs=3
cases="gif@480x360 gif@960x720 mp4@960x720 webm@960x720 mp4@1920x1440 webm@1920x1440"
while getopts n:c: opt; do
  case $opt in
    n) runs=$OPTARG ;;
    c) cases=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-c CASES] PROGRAM [OTHER_PROGRAM]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 [-n RUNS] [-c CASES] PROGRAM [OTHER_PROGRAM]" >&2
  exit 2
fi
if [ ! -x /usr/bin/time ]; then
  echo "$0: needs /usr/bin/time (apt-get install time)" >&2
  exit 1
fi
for p in "$@"; do
  if [ ! -x "$p" ]; then
    echo "$0: '$p' is not a program" >&2
    exit 2
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

# The median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One recording: appends "seconds kilobytes bytes" to $scratch/$2.
record() {
  program=$1 tag=$2 kind=$3 size=$4
  out="$scratch/$tag.$kind"
  # shellcheck disable=SC2086
  if ! /usr/bin/time -f "%e %M" -o "$scratch/time" "$program" --record "$out" --size "$size" ${RECORD_OPTIONS:-} \
      </dev/null >/dev/null 2>"$scratch/err"; then
    echo "$0: $program --record $kind --size $size failed: $(tail -n 1 "$scratch/err")" >&2
    exit 1
  fi
  echo "$(tail -n 1 "$scratch/time") $(stat -c %s "$out")" >>"$scratch/$tag"
  rm -f "$out"
}

printf '%-16s %-8s %12s %10s %12s\n' case program size wall_s peak_MB
for c in $cases; do
  kind=${c%@*} size=${c#*@}
  rm -f "$scratch/a" "$scratch/b"
  i=0
  while [ "$i" -lt "$runs" ]; do
    record "$1" a "$kind" "$size"
    [ $# -eq 2 ] && record "$2" b "$kind" "$size"
    i=$((i + 1))
  done
  for tag in a b; do
    [ -f "$scratch/$tag" ] || continue
    wall=$(cut -d' ' -f1 "$scratch/$tag" | median)
    peak=$(cut -d' ' -f2 "$scratch/$tag" | median)
    bytes=$(cut -d' ' -f3 "$scratch/$tag" | median)
    printf '%-16s %-8s %12s %10s %12s\n' "$c" "$tag" "$bytes" "$wall" "$(awk "BEGIN { printf \"%.0f\", $peak / 1024 }")"
  done
done
echo "a: $1"
[ $# -eq 2 ] && echo "b: $2"
exit 0
