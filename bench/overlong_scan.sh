#!/usr/bin/env bash
# Quick scan of a collection in which 30 % of the ROM files are over-long (the ROM's bytes
# first, then 1024 more), beside its floor: every zip's central directory read and the leading
# bytes of each over-long entry inflated (overlong_floor), on one core.
#
#   bench/overlong_scan.sh [RUNS] [DATFILE]   (default 5, tests/data/mame-0.37b5.dat.xz)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
runs=${1:-5}
dat=${2:-$here/../tests/data/mame-0.37b5.dat.xz}
work=${SETWRIGHT_BENCH_DIR:-/tmp/setwright-bench}/overlong
pin=(taskset -c 0)

if [ ! -d "$work/roms" ]; then
    rm -rf "$work" && mkdir -p "$(dirname "$work")"
    case $dat in *.xz) xz -dc "$dat" > "$work.dat" ;; *) cp "$dat" "$work.dat" ;; esac
    "$build/bin/setwright-sample" "$work" --from "$work.dat" --sets 100000 --overlong 0.3 > /dev/null
    printf 'rompath roms\n' > "$work/mame.cfg"
    cp "$work/Setwright.res" "$work.res"
fi

times=()
for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    "${pin[@]}" "$build/bin/setwright-cli" --home "$work" --jobs 1 > /dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
done
cli=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
floor=$("${pin[@]}" "$build/bench/overlong_floor" "$work" "$runs" | tee /dev/stderr |
        sed -n 's/^floor median: \([0-9.]*\) s$/\1/p')
printf 'quick scan, 1 core: %.3f s   floor %.3f s   ratio %.2f (goal <= 3)\n' \
    "$cli" "$floor" "$(echo "$cli / $floor" | bc -l)"
