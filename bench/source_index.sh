#!/usr/bin/env bash
# The index of the source folders beside its floor, on two collections:
#  - a sample collection of a real database (every set of DATFILE; one zip in ten also
#    unpacked as loose files into sub-folders of a second source folder, with some files of no
#    ROM's size beside them);
#  - a synthetic one of 40,000 zips with 10 entries each (400,000 entries), whose index's
#    memory is measured (the goal: under 100 MB).
# Each is timed on WORKERS threads (default 8) and on one, best of ROUNDS (default 5), the
# floor and the index alternately in one process, with the files in the page cache.
#
#   bench/source_index.sh [WORKERS] [ROUNDS] [DATFILE]   (default mame-0.78 of tests/data)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
workers=${1:-8}
rounds=${2:-5}
dat=${3:-$here/../tests/data/mame-0.78.dat.xz}
work=${SETWRIGHT_BENCH_DIR:-/tmp/setwright-bench}/source-index
bench=$build/bench/source_index_bench

if [ ! -f "$work/sample/Setwright.res" ]; then
    rm -rf "$work/sample" && mkdir -p "$work"
    case $dat in *.xz) xz -dc "$dat" > "$work/sample.dat" ;; *) cp "$dat" "$work/sample.dat" ;; esac
    "$build/bin/setwright-sample" "$work/sample" --from "$work/sample.dat" --sets 100000 > /dev/null
    i=0
    for zip in "$work"/sample/roms/*.zip; do
        i=$((i + 1))
        if [ $((i % 10)) -eq 0 ]; then
            name=$(basename "$zip" .zip)
            mkdir -p "$work/sample/loose/$name"
            unzip -q -o "$zip" -d "$work/sample/loose/$name"
            head -c 777 /dev/urandom > "$work/sample/loose/$name/readme.txt"
        fi
    done
fi
if [ ! -d "$work/synthetic" ]; then
    "$bench" synthetic "$work/synthetic" 40000 10
fi
res=$work/sample/Setwright.res
sample=("$work/sample/roms" "$work/sample/loose")

echo "== sample collection ($(find "${sample[@]}" -type f | wc -l) files)"
"$bench" compare "$res" "$workers" "$rounds" "${sample[@]}"
"$bench" compare "$res" 1 "$rounds" "${sample[@]}"
echo "== synthetic: 40,000 zips, 400,000 entries"
"$bench" compare "$res" "$workers" "$rounds" "$work/synthetic"
"$bench" compare "$res" 1 "$rounds" "$work/synthetic"
/usr/bin/time -f 'whole process: %e s, peak resident %M KB' \
    "$bench" index "$res" "$workers" "$work/synthetic"
