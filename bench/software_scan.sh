#!/usr/bin/env bash
# A full scan of a software-list collection beside its floor: a full scan of as many machine
# zips of the same sizes (the same zip files, hard-linked, each one machine with the item's ROMs).
#
#   bench/software_scan.sh DIR [JOBS] [RUNS]
#
# DIR holds hash/LIST.xml with roms/LIST/ITEM.zip (the software collection), and machines.xml
# (a MAME -listxml of one machine per item, with the same ROMs) with roms-m/ITEM.zip. Prints the
# median wall time of each and their ratio. RESCAN=--rescan reads every file again (no scan cache).
set -euo pipefail
dir=$(realpath "$1")
jobs=${2:-$(nproc)}
runs=${3:-3}
cli=$(dirname "$0")/../build/bin/setwright-cli
work=$(mktemp -d /tmp/software-scan-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/software" "$work/machines"
printf '<?xml version="1.0"?>\n<mame><machine name="none"><description>None</description></machine></mame>\n' \
    >"$work/software/Setwright.res"
cp "$dir/machines.xml" "$work/machines/Setwright.res"
software=(--home "$work/software" --rompath "$dir/roms" --hashpath "$dir/hash" --softlists)
machines=(--home "$work/machines" --rompath "$dir/roms-m")
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timed() {
    for _ in $(seq "$runs"); do
        /usr/bin/time -f %e "$cli" --jobs "$jobs" --full-scan ${RESCAN:-} "$@" 2>&1 >/dev/null | tail -1
    done | median
}
"$cli" "${software[@]}" >/dev/null 2>&1 || true  # the first run converts the resource file
"$cli" "${machines[@]}" >/dev/null 2>&1 || true
soft=$(timed "${software[@]}")
floor=$(timed "${machines[@]}")
echo "full scan, $jobs jobs: software lists ${soft} s, machine zips (floor) ${floor} s," \
     "ratio $(awk -v a="$soft" -v b="$floor" 'BEGIN {printf "%.2f", a / b}')"
