#!/usr/bin/env bash
# Starts the window program on a real X display (Xvfb) over a sample collection and has it save
# a picture of its window: the program comes up, shows its window and ends cleanly.
set -euo pipefail
program=$1
sample_tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$sample_tool" "$work/home" >/dev/null
xvfb-run -a "$program" --home "$work/home" --screenshot "$work/window.png"
test -s "$work/window.png"
# A PNG file begins with these eight bytes.
test "$(head -c 8 "$work/window.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a"
echo "window shown and saved"
