#!/usr/bin/env bash
# setwright-sample --bios-sets: a complete zip for each BIOS set the sets taken run on, with the
# ROMs' CRC-32; without it, no BIOS zip; and the option wants --from.
#   sample_bios_test.sh SETWRIGHT_SAMPLE
set -euo pipefail
sample=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*"
    exit 1
}

cat >"$work/db.dat" <<'DAT'
resource (
	name neogeo
	description "Neo-Geo"
	rom ( name sp-s2.sp1 size 131072 crc 9036d879 )
	rom ( name sm1.sm1 size 131072 crc 94416d67 )
	rom ( name unused.bin size 512 crc 00000000 )
	rom ( name sfix.sfix size 131072 crc c2ea0cfd )
	rom ( name sfix.sfix size 131072 crc c2ea0cfd )
)
resource (
	name playch10
	description "PlayChoice-10 BIOS"
	rom ( name pch1-c.8t size 16384 crc d52fa07a )
)
game (
	name mslug
	description "Metal Slug"
	romof neogeo
	rom ( name 201-p1.p1 size 2097152 crc 08d8daa5 )
	rom ( name sp-s2.sp1 merge sp-s2.sp1 size 131072 crc 9036d879 )
	rom ( name sm1.sm1 merge sm1.sm1 size 131072 crc 94416d67 )
)
game (
	name pacman
	description "Pac-Man"
	rom ( name pacman.6e size 4096 crc c1e6ab10 )
)
DAT

"$sample" "$work/with" --from "$work/db.dat" --bios-sets >/dev/null
[ -f "$work/with/roms/neogeo.zip" ] || fail "--bios-sets wrote no neogeo.zip"
listing=$(unzip -v "$work/with/roms/neogeo.zip")
# A ROM listed twice (once for each BIOS option it is in) is one entry.
for entry in "9036d879.*sp-s2.sp1" "94416d67.*sm1.sm1" "c2ea0cfd.*sfix.sfix"; do
    grep -q "$entry" <<<"$listing" || fail "neogeo.zip lacks $entry: $listing"
done
[ "$(grep -c "sfix.sfix" <<<"$listing")" -eq 1 ] || fail "sfix.sfix not once: $listing"
# A BIOS set that no set taken runs on gets no zip.
[ ! -e "$work/with/roms/playch10.zip" ] || fail "playch10.zip written, but no set runs on it"

"$sample" "$work/without" --from "$work/db.dat" >/dev/null
[ ! -e "$work/without/roms/neogeo.zip" ] || fail "neogeo.zip written without --bios-sets"

status=0
"$sample" "$work/bare" --bios-sets >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "--bios-sets without --from gave status $status, wanted 2"
echo "BIOS zips written with --bios-sets only"
