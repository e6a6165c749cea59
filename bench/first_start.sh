#!/usr/bin/env bash
# First Start on today's MAME -listxml (about 270 MB): setwright-cli --home on a program folder
# whose Setwright.res is the XML listing and that has no zips, one core; wall seconds and peak
# RSS (/usr/bin/time -v) of each run, beside a plain read of the same file (cat > /dev/null).
# Each run starts from a fresh copy of the XML (the first Start rewrites the resource file).
#
#   bench/first_start.sh LISTING.xml [RUNS]      (RUNS default 3)
#   e.g. /usr/games/mame -listxml > /tmp/listxml.xml
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
listing=$1
runs=${2:-3}
home=${SETWRIGHT_BENCH_DIR:-/tmp/setwright-bench}/first-start
pin=(taskset -c 0)
mkdir -p "$home/roms"
printf 'rompath roms\n' > "$home/mame.cfg"
echo "listing: $listing ($(stat -c %s "$listing") bytes)"

walls=() peaks=()
for _ in $(seq "$runs"); do
    cp "$listing" "$home/Setwright.res"
    /usr/bin/time -v -o "$home.time" "${pin[@]}" "$build/bin/setwright-cli" --home "$home" --jobs 1 2>/dev/null \
        > /dev/null
    walls+=("$(sed -n 's/.*Elapsed (wall clock) time.*: \(.*\)$/\1/p' "$home.time" |
               awk -F: '{print $(NF-1) * 60 + $NF}')")
    peaks+=("$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$home.time")")
done
mid=$(((runs + 1) / 2))
wall=$(printf '%s\n' "${walls[@]}" | sort -g | sed -n "${mid}p")
peak=$(printf '%s\n' "${peaks[@]}" | sort -g | sed -n "${mid}p")
start=$(date +%s.%N); "${pin[@]}" cat "$listing" > /dev/null; end=$(date +%s.%N)
printf 'first Start: %.2f s (goal <= 2), peak %d MB (goal <= 100)   floor (read the file): %.2f s\n' \
    "$wall" "$((peak / 1024))" "$(echo "$end - $start" | bc)"
