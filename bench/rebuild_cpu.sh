#!/usr/bin/env bash
# CPU time (user + sys, as /usr/bin/time gives them) of a default Split rebuild (level 5, kept
# streams, every job), beside its floor: what any rebuild of the same zips must spend, the
# full check of what it reads (setwright-cli --full-scan: every entry inflated once and its
# CRC-32 checked) plus writing what it writes (cp of the rebuilt zips into a new folder, then
# sync). The rebuild's own read-back and sync of each zip come on top of the floor. With a
# second program (BEFORE), its rebuild of the same collection is measured in turn, and the
# ratio figure / before printed. Then the same rebuild again from the scan cache the last one
# left (a second rebuild of unchanged zips: the streams it copies were verified by the first,
# and are not inflated again), beside the first rebuild and the copy of what it writes.
#
#   bench/rebuild_cpu.sh HOME [RUNS] [BEFORE]      (RUNS default 5)
#
# HOME is a program folder with roms/*.zip, made for instance with
#   setwright-sample HOME --from mame-0.37b5.dat --sets 100000 --real-sizes
# Each rebuild starts with no "New ROMs/" (the last one's is moved aside first, untimed), and
# with no scan cache, so that every run reads the same bytes. Prints the median of RUNS runs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
cli=$build/bin/setwright-cli
home=$(cd "$1" && pwd)
runs=${2:-5}
before=${3:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rebuild-cpu.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
[ -f "$home/mame.cfg" ] || printf 'rompath roms\n' > "$home/mame.cfg"

# The CPU seconds (user + sys) of one run of the command.
cpu() {
    /usr/bin/time -f '%U %S' -o "$scratch/time" "$@" > /dev/null 2>&1 ||
        { echo "failed: $*" >&2; return 1; }
    awk '{ print $1 + $2 }' "$scratch/time"
}

# The median of $runs runs of the command, each after `prepare`.
median() {
    local prepare=$1 values=()
    shift
    for _ in $(seq "$runs"); do
        "$prepare"
        values+=("$(cpu "$@")")
    done
    printf '%s\n' "${values[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

# No "New ROMs/"; the scan cache of the last run stays.
warm_output() {
    if [ -d "$home/New ROMs" ]; then
        mv "$home/New ROMs" "$scratch/old-$(date +%s%N)"
        rm -rf "$scratch"/old-*
    fi
}
fresh_output() {
    warm_output
    rm -f "$home/Setwright.cache"
}
fresh_copy() {
    rm -rf "$scratch/copy" "$home/Setwright.cache"
}
copy_output() {
    cp -r "$home/New ROMs" "$scratch/copy" && sync -f "$scratch/copy"
}

fresh_output
"$cli" --home "$home" --output split --yes > /dev/null 2>&1
echo "collection: $home ($(du -sh "$home/roms" | cut -f1) of zips, $(ls "$home/roms" | wc -l) zips;" \
    "the rebuild writes $(ls "$home/New ROMs" | wc -l) zips, $(du -sh "$home/New ROMs" | cut -f1))"
check=$(median fresh_copy "$cli" --home "$home" --full-scan)
write=$(median fresh_copy bash -c "$(declare -f copy_output); home='$home' scratch='$scratch' copy_output")
rebuild=$(median fresh_output "$cli" --home "$home" --output split --yes)
floor=$(echo "$check + $write" | bc -l)
echo "median of $runs runs, CPU seconds (user + sys)"
printf '%-44s %6.2f s   floor %6.2f s   ratio %.2f\n' "Split rebuild, level 5, kept streams" \
    "$rebuild" "$floor" "$(echo "$rebuild / $floor" | bc -l)"
printf '  (floor: full check %.2f s, cp and sync of the zips written %.2f s)\n' "$check" "$write"
warm=$(median warm_output "$cli" --home "$home" --output split --yes)
printf '%-44s %6.2f s   floor %6.2f s   ratio %.2f (to the first rebuild %.2f)\n' \
    "the same rebuild again, from the scan cache" "$warm" "$write" "$(echo "$warm / $write" | bc -l)" \
    "$(echo "$warm / $rebuild" | bc -l)"
if [ -n "$before" ]; then
    earlier=$(median fresh_output "$before" --home "$home" --output split --yes)
    printf '%-44s %6.2f s   ratio to it %.2f\n' "the same rebuild by $before" \
        "$earlier" "$(echo "$rebuild / $earlier" | bc -l)"
fi
