#!/usr/bin/env bash
# A second scan from the scan cache beside its floor, as whole processes (setwright-cli, all
# jobs), on a program folder made by setwright-sample:
#  - a second quick scan of the unchanged collection, beside the floor: the program started on
#    no zips (HOME's resource file beside an empty roms/, in a folder of its own) plus one stat of
#    each zip (stat_each_file);
#  - a second full scan, beside the second quick scan;
#  - the zips each second scan opens (strace -f -e trace=openat), which should be none.
# Median of RUNS (default 5) each, files in the page cache.
#
#   bench/scan_cache.sh HOME [RUNS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
home=$(cd "$1" && pwd)
runs=${2:-5}
cli=$build/bin/setwright-cli
floor_home=$(mktemp -d /tmp/scan-cache-floor.XXXXXX)
trap 'rm -rf "$floor_home"' EXIT
cp "$home/Setwright.res" "$floor_home/"
mkdir "$floor_home/roms"

# The median wall time of a command run RUNS times, and the median of its CPU time (user and
# system), in seconds: "WALL CPU".
median() {
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        /usr/bin/time -f '%U %S' -o "$floor_home/time" "$@" > /dev/null 2>&1 || true
        end=$(date +%s%N)
        echo "$(echo "scale=4; ($end - $start) / 1000000000" | bc) $(cat "$floor_home/time")"
    done > "$floor_home/times"
    local wall cpu
    wall=$(awk '{print $1}' "$floor_home/times" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    cpu=$(awk '{print $2 + $3}' "$floor_home/times" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    echo "$wall $cpu"
}

stat_median() {
    for _ in $(seq "$runs"); do "$build/bench/stat_each_file" "$home/roms"; done |
        awk '{print $3}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

zips_opened() {
    strace -f -e trace=openat -o "$floor_home/trace" "$cli" --home "$home" "$@" > /dev/null 2>&1 || true
    grep -c '\.zip"' "$floor_home/trace" || true
}

zips=$(ls "$home/roms" | grep -c '\.zip$')
echo "$zips zips in $home/roms"
"$cli" --home "$home" --rescan > /dev/null 2>&1
sleep 2.1  # the last zips read count as settled from now on
"$cli" --home "$home" --rescan > /dev/null 2>&1
read -r first first_cpu < <(median "$cli" --home "$home" --rescan)
read -r quick quick_cpu < <(median "$cli" --home "$home")
read -r empty empty_cpu < <(median "$cli" --home "$floor_home")
stats=$(stat_median)
quick_floor=$(echo "$empty + $stats" | bc)
quick_floor=$(printf '%.4f' "$quick_floor")
echo "wall (CPU) seconds, median of $runs"
echo "quick scan, no cache (--rescan):  $first ($first_cpu)"
echo "second quick scan:                 $quick ($quick_cpu), opens $(zips_opened) zips"
echo "floor: no zips $empty ($empty_cpu) + stat of each $stats = $quick_floor"
echo "ratio: $(echo "scale=2; $quick / $quick_floor" | bc)"

"$cli" --home "$home" --full-scan > /dev/null 2>&1
read -r full_first full_first_cpu < <(median "$cli" --home "$home" --full-scan --rescan)
"$cli" --home "$home" --full-scan > /dev/null 2>&1
read -r full full_cpu < <(median "$cli" --home "$home" --full-scan)
echo "full scan, no cache (--rescan):   $full_first ($full_first_cpu)"
echo "second full scan:                  $full ($full_cpu), opens $(zips_opened --full-scan) zips"
echo "ratio to the second quick scan: $(echo "scale=2; $full / $quick" | bc)"
