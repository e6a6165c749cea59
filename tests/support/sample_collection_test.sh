#!/usr/bin/env bash
# setwright-sample's collections give the BIOS and device checks and the CHD check work to do:
# the built-in one, scanned with and without --bios-sets and --no-chds; the CHDs of a database's
# disks, made by chdman or, without it, the same bytes of the tool's own; and a database that
# gives no sets is refused, naming the file, with nothing written.
#   sample_collection_test.sh SETWRIGHT_SAMPLE SETWRIGHT_CLI
set -euo pipefail
sample=$1
cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*"
    exit 1
}

# The SHA-1 in a version 5 CHD's header, at offset 84.
header_sha1() {
    od -An -tx1 -j84 -N20 "$1" | tr -d ' \n'
}

# The sets a scan lists in Missing Games.txt, one a line, sorted.
listed_sets() {
    awk '/^[a-z0-9_]+ +[a-z0-9_]+ +"/ { print $2 }' "$1/Missing Games.txt" | sort | tr '\n' ' '
}

scan() {
    local home=$1
    shift
    rm -f "$home/Missing Games.txt"
    "$cli" --home "$home" --save-missing-roms "$@" >"$work/out" 2>"$work/err" ||
        fail "setwright-cli $* failed: $(cat "$work/err")"
}

# --- The built-in collection.
"$sample" "$work/built" >"$work/made"
home=$work/built
grep -q "12 sets and 2 device sets in Setwright.res, 13 zips, 2 CHDs" "$work/made" ||
    fail "the closing line: $(cat "$work/made")"
[ "$(header_sha1 "$home/roms/theta/theta.chd")" = 5e11a0c4d2f3b6a7980112233445566778899aab ] ||
    fail "theta.chd's header does not give the SHA-1 of its disk line"
[ ! -e "$home/roms/thetab" ] || fail "the CHD left out of the sample was written"

scan "$home"
[ "$(listed_sets "$home")" = "betau delta gamma iota thetab zeta " ] ||
    fail "a scan without --bios-sets lists: $(listed_sets "$home")"
grep -qF "(needs device sampio: missing or incomplete)" "$home/Missing Games.txt" ||
    fail "zeta's missing device is not named"
grep -qF "disk sha1 6f22b1d5e3a4c7b8091223344556677889900abc thetab.chd" \
    "$home/Missing Games.txt" || fail "thetab's missing CHD is not named"
grep -qF "sets need BIOS or device sets that were not checked" "$work/out" ||
    fail "the scan does not say that BIOS and device sets went unchecked: $(cat "$work/out")"
grep -qF "iota.chd\": set \"iota\": the CHD is cut short" "$work/err" ||
    fail "the CHD cut short is not named: $(cat "$work/err")"

# With --bios-sets the BIOS set and the device sets are checked too: the missing device is
# itself listed, the two others are complete.
scan "$home" --bios-sets
[ "$(listed_sets "$home")" = "betau delta gamma iota sampio thetab zeta " ] ||
    fail "a scan with --bios-sets lists: $(listed_sets "$home")"
grep -Eq "^Total : +n/a +15$" "$work/out" || fail "not 15 sets checked: $(cat "$work/out")"

# Without the CHD check, a set's disks do not count.
scan "$home" --bios-sets --no-chds
[ "$(listed_sets "$home")" = "betau delta gamma sampio zeta " ] ||
    fail "a scan with --no-chds lists: $(listed_sets "$home")"

# A rebuild with --bios-sets writes the BIOS and device zips and links the CHD of its set.
scan "$home" --bios-sets --output split --yes
for made in samplbio.zip sampsnd.zip epsilon.zip theta/theta.chd; do
    [ -e "$home/New ROMs/$made" ] || fail "the rebuild wrote no New ROMs/$made"
done

# --- A database's disks, and the same CHD bytes without chdman.
cat >"$work/disks.xml" <<'XML'
<?xml version="1.0"?>
<mame build="0.251">
	<machine name="hdbios" isbios="yes">
		<description>Hard Disk BIOS</description>
		<rom name="bios.u1" size="1024" crc="11110001"/>
		<disk name="boot" sha1="1111111111111111111111111111111111111111"/>
	</machine>
	<machine name="hdgame" romof="hdbios">
		<description>Hard Disk Game</description>
		<rom name="bios.u1" merge="bios.u1" size="1024" crc="11110001"/>
		<rom name="g.u1" size="1024" crc="22220001"/>
		<disk name="boot" merge="boot" sha1="1111111111111111111111111111111111111111"/>
		<disk name="gamedisk" sha1="2222222222222222222222222222222222222222"/>
		<device_ref name="sound"/>
	</machine>
	<machine name="sound" isdevice="yes" runnable="no">
		<description>Sound CPU</description>
		<rom name="snd.bin" size="512" crc="44440002"/>
	</machine>
</mame>
XML
"$sample" "$work/disks" --from "$work/disks.xml" --bios-sets >"$work/made"
[ "$(header_sha1 "$work/disks/roms/hdgame/gamedisk.chd")" = \
    2222222222222222222222222222222222222222 ] || fail "gamedisk.chd has another SHA-1"
[ "$(header_sha1 "$work/disks/roms/hdbios/boot.chd")" = \
    1111111111111111111111111111111111111111 ] || fail "the BIOS set's CHD has another SHA-1"
[ -e "$work/disks/roms/sound.zip" ] || fail "no zip for the device set"
grep -q "^device ($" "$work/disks/Setwright.res" || fail "no device set in Setwright.res"
scan "$work/disks" --bios-sets --full-scan
! grep -q "Warning" "$work/err" || fail "the full scan of the CHDs warns: $(cat "$work/err")"
grep -Eq "^Found : +n/a +3$" "$work/out" || fail "not every set complete: $(cat "$work/out")"

PATH=/nonexistent "$sample" "$work/own" --from "$work/disks.xml" >"$work/made"
grep -qF "blank disks of setwright-sample's own: chdman is not on PATH" "$work/made" ||
    fail "the closing line does not say how the CHDs were made: $(cat "$work/made")"
if command -v chdman >/dev/null; then
    cmp -s "$work/own/roms/hdgame/gamedisk.chd" "$work/disks/roms/hdgame/gamedisk.chd" ||
        fail "the CHD made without chdman differs from chdman's"
fi

# --- A database that gives no sets.
cat >"$work/bios-only.dat" <<'DAT'
resource (
	name neogeo
	rom ( name sp-s2.sp1 size 131072 crc 9036d879 )
)
device (
	name qsound_hle
	rom ( name dl-1425.bin size 24576 crc d6cf5ef5 )
)
DAT
status=0
"$sample" "$work/none" --from "$work/bios-only.dat" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "a database without games gave status $status"
grep -qF "setwright-sample: \"$work/bios-only.dat\" gives no sets to make a sample of: it lists 1 BIOS set and 1 device set, but no game" \
    "$work/err" || fail "the refusal: $(cat "$work/err")"
[ ! -e "$work/none/Setwright.res" ] && [ ! -e "$work/none/roms" ] ||
    fail "a refused database left files in $work/none"
echo "sample collections give the BIOS, device and CHD checks work; a database without sets is refused"
