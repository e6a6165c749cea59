#!/usr/bin/env bash
# Full check and Split rebuild of a large collection with one job on one core and with N jobs
# on N cores, each beside its Info-ZIP floor on the same cores:
#   full check:    setwright-cli --full-scan           vs  what any run pays first (the process
#                                                          start, the resource file loaded and
#                                                          the work lists built: quick_scan_floor
#                                                          over no zips) plus unzip -tqq of the
#                                                          zips that run reads, one unzip per
#                                                          core over its share of them
#   Split rebuild: setwright-cli --output split -l 5    vs  zip -5 of the rebuilt sets' ROM
#                                                          bytes, one zip per set (xargs -P);
#                  the same with --recompress (every ROM deflated anew)
#   TorrentZip:    setwright-cli --torrentzip (N jobs)  vs  zip -9 of the same bytes (N cores)
# Every rebuild syncs each zip and reads it back, as it always does; every run reads each file
# (--rescan), as a first run with no scan cache does.
#
#   bench/parallel_runs.sh HOME [N] [RUNS]      (N default 8, RUNS default 3)
#
# HOME is a program folder with roms/*.zip, made for instance with
#   setwright-sample HOME --from mame-0.37b5.dat --sets 100000 --real-sizes
# (about 4 GB of ROM bytes in about 2 GB of zips). Cores 0 .. N-1 are used; the ROM bytes for
# the zip floor are unpacked once into $SETWRIGHT_BENCH_DIR (default /tmp/setwright-bench).
# A run checks the Classic sets only, so the unzip floor tests only the zips that a full check
# opens, as strace records them in one untimed run; both sides read the same zips.
# Prints the median wall seconds of RUNS runs of each, the floor beside it, and the speed-ups.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
cli=$build/bin/setwright-cli
home=$(cd "$1" && pwd)
jobs=${2:-8}
runs=${3:-3}
work=${SETWRIGHT_BENCH_DIR:-/tmp/setwright-bench}/parallel
mkdir -p "$work"
one=(taskset -c 0)
many=(taskset -c "0-$((jobs - 1))")
[ -f "$home/mame.cfg" ] || printf 'rompath roms\n' > "$home/mame.cfg"

# Median wall seconds of $runs runs of the command.
median() {
    local times=() start end
    for _ in $(seq "$runs"); do
        start=$(date +%s.%N)
        "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
    done
    printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

# The zips the full check reads, linked into $1 folders under $work/batch$1, a share in each,
# so that one unzip tests a folder's worth ("DIR/*.zip") and no process is started per zip.
share_zips() {  # $1: parallel jobs
    local dir=$work/batch$1 i=0
    rm -rf "$dir"
    for k in $(seq 0 $(($1 - 1))); do mkdir -p "$dir/$k"; done
    while IFS= read -r z; do
        ln "$z" "$dir/$((i % $1))/$i.zip" 2>/dev/null || ln -s "$z" "$dir/$((i % $1))/$i.zip"
        i=$((i + 1))
    done < "$work/read-zips"
}

unzip_all() {  # $1: parallel jobs
    ls "$work/batch$1" | xargs -P "$1" -I{} unzip -tqq "$work/batch$1/{}/*.zip"
}

zip_all() {  # $1: parallel jobs, $2: level (default 5)
    rm -rf "$work/zips" && mkdir -p "$work/zips"
    (cd "$work/bytes" && ls | xargs -P "$1" -I{} sh -c 'cd "$1" && zip -'"${2:-5}"' -q -X ../../zips/"$1".zip *' _ {})
}

row() {  # label, figure, floor
    printf '%-34s %8.2f s   floor %8.2f s   ratio %.2f\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)"
}

echo "collection: $home ($(du -sh "$home/roms" | cut -f1) of zips, $(ls "$home/roms" | wc -l) zips)"

# The ROM bytes that the Split rebuild writes, unpacked once per set for the zip floor.
"${many[@]}" "$cli" --home "$home" --rescan --output split --yes --level 5 --jobs "$jobs" > /dev/null
if [ ! -d "$work/bytes" ]; then
    mkdir -p "$work/bytes"
    for z in "$home/New ROMs"/*.zip; do
        set=$(basename "$z" .zip)
        mkdir -p "$work/bytes/$set" && unzip -qq -o "$z" -d "$work/bytes/$set"
    done
fi
echo "Split rebuild output: $(du -sh "$home/New ROMs" | cut -f1), ROM bytes $(du -sh "$work/bytes" | cut -f1)"

# The zips of roms/ that a full check opens: the unzip floor tests these and no others.
strace -f -qq -e trace=openat -o "$work/opens" "$cli" --home "$home" --rescan --full-scan --jobs 1 > /dev/null
grep -v ' = -1 ' "$work/opens" | sed -n 's/.*openat([^"]*"\([^"]*\.zip\)".*/\1/p' |
    grep -F "$home/roms/" | sort -u > "$work/read-zips"
[ -s "$work/read-zips" ] || { echo "the full check opened no zip of $home/roms" >&2; exit 1; }
echo "zips the full check reads: $(wc -l < "$work/read-zips") ($(xargs -d '\n' du -ch < "$work/read-zips" | tail -1 | cut -f1))"

share_zips 1
share_zips "$jobs"
mkdir -p "$work/no-zips"
load1=$(median "${one[@]}" "$build/bench/quick_scan_floor" "$home/Setwright.res" "$work/no-zips")
full1=$(median "${one[@]}" "$cli" --home "$home" --rescan --full-scan --jobs 1)
unz1=$(median "${one[@]}" bash -c "$(declare -f unzip_all); work='$work' unzip_all 1")
fullN=$(median "${many[@]}" "$cli" --home "$home" --rescan --full-scan --jobs "$jobs")
unzN=$(median "${many[@]}" bash -c "$(declare -f unzip_all); work='$work' unzip_all $jobs")
split1=$(median "${one[@]}" "$cli" --home "$home" --rescan --output split --yes --level 5 --jobs 1)
zip1=$(median "${one[@]}" bash -c "$(declare -f zip_all); work='$work' zip_all 1")
splitN=$(median "${many[@]}" "$cli" --home "$home" --rescan --output split --yes --level 5 --jobs "$jobs")
zipN=$(median "${many[@]}" bash -c "$(declare -f zip_all); work='$work' zip_all $jobs")
again1=$(median "${one[@]}" "$cli" --home "$home" --rescan --output split --yes --level 5 --recompress --jobs 1)
againN=$(median "${many[@]}" "$cli" --home "$home" --rescan --output split --yes --level 5 --recompress --jobs "$jobs")
torrentN=$(median "${many[@]}" "$cli" --home "$home" --rescan --output split --yes --torrentzip --jobs "$jobs")
zip9N=$(median "${many[@]}" bash -c "$(declare -f zip_all); work='$work' zip_all $jobs 9")

echo "median of $runs runs, wall seconds"
row "full check, 1 job, 1 core" "$full1" "$(echo "$load1 + $unz1" | bc -l)"
row "full check, $jobs jobs, $jobs cores" "$fullN" "$(echo "$load1 + $unzN" | bc -l)"
printf '  (full-check floors: %.2f s to start and load, unzip %.2f s on 1 core, %.2f s on %d)\n' \
    "$load1" "$unz1" "$unzN" "$jobs"
row "Split rebuild, 1 job, 1 core" "$split1" "$zip1"
row "Split rebuild, $jobs jobs, $jobs cores" "$splitN" "$zipN"
row "--recompress, 1 job, 1 core" "$again1" "$zip1"
row "--recompress, $jobs jobs, $jobs cores" "$againN" "$zipN"
row "--torrentzip, $jobs jobs (zip -9)" "$torrentN" "$zip9N"
printf 'speed-up on %d cores: full check %.2f (floor %.2f), Split rebuild %.2f (floor %.2f); goal %.1f\n' \
    "$jobs" "$(echo "$full1 / $fullN" | bc -l)" \
    "$(echo "($load1 + $unz1) / ($load1 + $unzN)" | bc -l)" \
    "$(echo "$split1 / $splitN" | bc -l)" "$(echo "$zip1 / $zipN" | bc -l)" \
    "$(echo "0.7 * $jobs" | bc -l)"
