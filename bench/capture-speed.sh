#!/usr/bin/env bash
# How fast quillbrook-capture records, against real time: a minute of the intro at 640x480 and 25 fps
# into an MP4, and 250 frames as PNG files for comparison. Prints the wall and CPU time of each run,
# the speed as a multiple of real time and the video's size per minute.
#   bench/capture-speed.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

run() {  # NAME SECONDS ARGS...: one timed run
  local name=$1 seconds=$2 times
  shift 2
  TIMEFORMAT='%R %U %S'
  times=$( { time "$build/quillbrook-capture" "$@" >/dev/null 2>&1; } 2>&1)
  awk -v n="$name" -v s="$seconds" -v t="$times" 'BEGIN {
    split(t, c, " "); w = c[1]; cpu = c[2] + c[3];
    printf "%-28s %6.2f s wall  %6.2f s CPU  %5.1fx real time (%5.1fx per CPU second)\n", n, w, cpu, s / w, s / cpu }'
}

run "mp4, 60 s of the intro" 60 --seconds 60 --video intro.mp4
awk -v b="$(stat -c %s intro.mp4)" 'BEGIN { printf "%-28s %6.2f MB per minute\n", "mp4 size", b / 1e6 }'
run "png, 250 frames (10 s)" 10 --frames 250 --out frames
