#!/usr/bin/env bash
# The programs answer --help and --version without a display, on standard output, with status 0;
# the window program started without one says why instead of aborting.
#   help_without_display.sh SETWRIGHT SETWRIGHT_CLI SETWRIGHT_SAMPLE VERSION
set -euo pipefail
window=$1
cli=$2
sample=$3
version=$4
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expect() {  # expect STATUS WANTED_TEXT COMMAND...: status and a line of standard output
    local status=$1 wanted=$2
    shift 2
    local got=0
    "$@" >"$work/out" 2>"$work/err" || got=$?
    if [ "$got" -ne "$status" ] || ! grep -qF -- "$wanted" "$work/out"; then
        echo "FAILED: $* gave status $got (wanted $status) and this output, wanted '$wanted':"
        cat "$work/out" "$work/err"
        exit 1
    fi
}

for option in --help -h; do
    expect 0 "--home <DIR>" "$window" "$option"
    expect 0 "--screenshot <FILE>" "$window" "$option"
done
expect 0 "Setwright $version" "$window" --version
# The value of --home is a folder name, not a request for help; --help after it still counts.
expect 0 "Setwright $version" "$window" --home --help --version
expect 0 "setwright-cli $version" "$cli" --version
expect 0 "setwright-sample $version" "$sample" --version

status=0
"$window" --home "$work" >"$work/out" 2>"$work/err" || status=$?
if [ "$status" -ne 1 ] || ! grep -q "no display" "$work/err"; then
    echo "FAILED: a start without a display gave status $status:"
    cat "$work/out" "$work/err"
    exit 1
fi
# A --home folder that does not exist: the line on standard error, and an "Error" box that
# waits to be closed (a start from the desktop menu shows nothing else), so the program is
# still running once the line is there, however long a busy machine takes to write it.
QT_QPA_PLATFORM=offscreen "$window" --home "$work/no such folder" >"$work/out" 2>"$work/err" &
pid=$!
wanted="--home $work/no such folder: no such folder"
until grep -q -- "$wanted" "$work/err" || ! kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
done
sleep 0.5  # a program that went on to exit would have done so by now on any machine
if ! kill -0 "$pid" 2>/dev/null || ! grep -q -- "$wanted" "$work/err"; then
    status=0
    wait "$pid" || status=$?
    echo "FAILED: --home with a missing folder gave status $status (wanted a box that waits):"
    cat "$work/out" "$work/err"
    exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "help and version shown without a display"
