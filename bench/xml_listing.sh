#!/usr/bin/env bash
# Benchmarks reading a full MAME -listxml (about 270 MB) into the resource file, beside a plain
# read of the same file, on one core.
#
#   bench/xml_listing.sh [BUILD_DIR]      (default: build)
#
# The listing comes from Debian's mame package (installed when missing). Where it cannot be
# installed, a listing of about the same size is made from tests/data/mame-0.78.xml.xz by
# repeating its machines under new names, and the script says so.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
work=${SETWRIGHT_BENCH_DIR:-/tmp/setwright-bench}
listing=$work/mame-listxml.xml
mkdir -p "$work"

if [ ! -x /usr/games/mame ]; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends mame ||
        echo "note: Debian's mame package could not be installed" >&2
fi

if [ -x /usr/games/mame ]; then
    echo "listing: /usr/games/mame -listxml ($(/usr/games/mame -version 2>/dev/null || echo '?'))"
    /usr/games/mame -listxml > "$listing"
else
    echo "listing: SYNTHETIC, mame-0.78.xml's machines repeated under new names (no Debian mame)"
    base=$work/mame-0.78.xml
    xz -dc "$here/../tests/data/mame-0.78.xml.xz" > "$base"
    {
        sed -n '1,/^<mame>/p' "$base"
        for copy in $(seq 1 14); do
            sed -n '/^<mame>/,/^<\/mame>/{/^<\/*mame>/d;p}' "$base" |
                sed -E "/^\t<game /{s/ name=\"/ name=\"c${copy}_/;s/ (romof|cloneof)=\"/ \1=\"c${copy}_/g}"
        done
        echo '</mame>'
    } > "$listing"
fi
echo "size: $(stat -c %s "$listing") bytes"

pin=()
if command -v taskset > /dev/null; then
    pin=(taskset -c 0)
fi
SETWRIGHT_BENCH_LISTXML=$listing "${pin[@]}" "$build/bench/bench_xml_listing" \
    --benchmark_counters_tabular=true
