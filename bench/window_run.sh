#!/usr/bin/env bash
# The window's quick scan against setwright-cli's on the same program folder with no zips,
# one core, offscreen: the window's time from Start to the summary (window_run) beside the
# whole setwright-cli process.
#
#   bench/window_run.sh HOME [RUNS]      (RUNS default 5)
#
# HOME holds Setwright.res (mame-0.78.dat, or today's -listxml after a first start turned it
# into text) and an empty roms/.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
home=$(cd "$1" && pwd)
runs=${2:-5}
pin=(taskset -c 0)
mkdir -p "$home/roms"
[ -f "$home/mame.cfg" ] || printf 'rompath roms\n' > "$home/mame.cfg"

median() { sort -g | sed -n "$(((runs + 1) / 2))p"; }

cli=$(for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    "${pin[@]}" "$build/bin/setwright-cli" --home "$home" --jobs 1 > /dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
done | median)
window=$(for _ in $(seq "$runs"); do
    QT_QPA_PLATFORM=offscreen "${pin[@]}" "$build/bench/window_run" "$home" 2> /dev/null |
        sed -n 's/^Start to summary: \([0-9.]*\) s$/\1/p'
done | median)
printf 'sets: %s\n' "$(grep -c '^game (' "$home/Setwright.res")"
printf 'window, Start to summary: %.3f s   setwright-cli whole run: %.3f s   ratio %.2f (goal <= 1.2)\n' \
    "$window" "$cli" "$(echo "$window / $cli" | bc -l)"
