#!/usr/bin/env bash
# A rebuild of only what changed beside its floor, on the first 40,000 sets of a real listing:
#  - the collection rebuilt once (Split, level 5) and put in place as its first source folder;
#  - then one zip in a hundred of those changed: a ROM in each given other bytes, its right
#    bytes put into a second source folder ("updates/") as a new dump would come;
#  - the figure: `--changed-only` over that collection, which must write exactly those zips;
#  - the floor: a rebuild of those sets alone, from a collection of just their zips and the
#    same updates/, with the same resource file (so the same listing is read and every other
#    set is looked for and found missing).
# Each is timed as a whole process, the two in turn, RUNS times (default 5), with the files in
# the page cache; the median of each and of their ratios is printed.
#
#   bench/changed_only.sh LISTING.xml [RUNS]      (MAME's -listxml, or any DAT the program reads)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
listing=${1:?give a listing: mame -listxml > LISTING.xml}
runs=${2:-5}
work=${SETWRIGHT_BENCH_DIR:-/tmp/setwright-bench}/changed-only
cli=$build/bin/setwright-cli
target=$work/target
alone=$work/alone

if [ ! -f "$work/changed.txt" ]; then
    rm -rf "$work" && mkdir -p "$work"
    "$build/bin/setwright-sample" "$target" --from "$listing" --sets 40000 > /dev/null
    "$cli" --home "$target" --output split --yes > /dev/null 2>&1
    ls "$target/New ROMs" | sort > "$work/rebuilt.txt"
    mv "$target/New ROMs/"*.zip "$target/roms/"
    mkdir -p "$target/updates" "$alone/roms" "$alone/updates"
    # Every hundredth zip of the rebuild: its last ROM of a known CRC-32 gets other bytes, the
    # right ones go to updates/fix-SET.zip.
    python3 - "$target" "$work/rebuilt.txt" "$work/changed.txt" <<'EOF'
import re, sys, zipfile
target, rebuilt, changed = sys.argv[1:4]
# The ROMs without a known CRC-32, by set: their zip entries are told by name and size alone.
nodumps, current = set(), None
for line in open(f"{target}/Setwright.res", encoding="utf-8", errors="replace"):
    if line.startswith("\tname "):
        current = line.split(None, 1)[1].strip()
    elif line.startswith("\trom ( name ") and " crc 00000000" in line:
        rom = re.match(r'\trom \( name ("([^"]*)"|(\S+))', line)
        nodumps.add((current, rom.group(2) if rom.group(2) is not None else rom.group(3)))
names = [line.strip() for line in open(rebuilt) if line.strip()]
chosen = []
for name in names[::100]:
    path = f"{target}/roms/{name}"
    with zipfile.ZipFile(path) as z:
        items = [(info, z.read(info)) for info in z.infolist()]
    known = [i for i, (info, body) in enumerate(items)
             if body and (name[:-4], info.filename) not in nodumps]
    if not known:
        continue
    at = known[-1]
    last, data = items[at]
    with zipfile.ZipFile(f"{target}/updates/fix-{name}", "w", zipfile.ZIP_DEFLATED) as fix:
        fix.writestr(last.filename, data)
    items[at] = (last, bytes([data[0] ^ 0x5A]) + data[1:])
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, body in items:
            z.writestr(info.filename, body)
    chosen.append(name)
open(changed, "w").write("".join(n + "\n" for n in chosen))
EOF
    cp "$target/Setwright.res" "$alone/"
    printf 'rompath roms;updates\n' | tee "$target/mame.cfg" > "$alone/mame.cfg"
    while read -r zip; do cp "$target/roms/$zip" "$alone/roms/"; done < "$work/changed.txt"
    cp "$target/updates/"* "$alone/updates/"
fi

changed_only() { "$cli" --home "$target" --output split --yes --changed-only > /dev/null 2>&1; }
floor() { "$cli" --home "$alone" --output split --yes > /dev/null 2>&1; }

# The figure writes exactly the changed zips; the floor those and the few other sets that it can
# make whole from them (a clone whose ROMs its changed parent's zip holds too).
changed_only && floor
if ! diff <(ls "$target/New ROMs" | sort) "$work/changed.txt" > /dev/null; then
    echo "$target/New ROMs does not hold exactly the changed zips" >&2
    exit 1
fi
if [ -n "$(comm -13 <(ls "$alone/New ROMs" | sort) "$work/changed.txt")" ]; then
    echo "$alone/New ROMs lacks a changed zip" >&2
    exit 1
fi
echo "$(wc -l < "$work/changed.txt") zips changed of $(wc -l < "$work/rebuilt.txt") rebuilt;" \
    "the floor writes $(ls "$alone/New ROMs" | wc -l)"

seconds() { local start end; start=$(date +%s.%N); "$@"; end=$(date +%s.%N); echo "$end - $start" | bc; }
figures=() floors=() ratios=()
for _ in $(seq "$runs"); do
    f=$(seconds changed_only)
    g=$(seconds floor)
    figures+=("$f") floors+=("$g") ratios+=("$(echo "scale=3; $f / $g" | bc)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
echo "--changed-only: $(median "${figures[@]}") s; floor, the changed sets alone: $(median "${floors[@]}") s; ratio $(median "${ratios[@]}")"
