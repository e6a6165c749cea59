#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there: the three programs,
# the desktop entry and the icons; and that the installed programs keep their files in the
# user's data folder, not in PREFIX/bin.
#   install_test.sh BUILD_DIR VERSION [CMAKE]
set -euo pipefail
build=$1
version=$2
cmake=${3:-cmake}
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
prefix=$work/prefix
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_DATA_HOME
export HOME=$work/home
mkdir -p "$HOME"

fail() {
    echo "FAILED: $*"
    exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for program in setwright setwright-cli setwright-sample; do
    [ -x "$prefix/bin/$program" ] || fail "$prefix/bin/$program is missing or not executable"
done
[ "$(ls "$prefix/bin")" = "$(printf 'setwright\nsetwright-cli\nsetwright-sample')" ] ||
    fail "PREFIX/bin holds more than the programs: $(ls "$prefix/bin" | tr '\n' ' ')"

entry=$prefix/share/applications/setwright.desktop
[ -f "$entry" ] || fail "no desktop entry at $entry"
for line in "[Desktop Entry]" "Type=Application" "Name=Setwright" "Exec=setwright" \
    "Icon=setwright" "Terminal=false" "Categories=Game;Utility;"; do
    grep -qxF -- "$line" "$entry" || fail "$entry has no line '$line'"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
else
    echo "note: desktop-file-validate is not installed; the entry was checked by its lines only"
fi

# Each icon is a PNG whose header gives the size of its folder.
for size in 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/setwright.png
    [ -f "$icon" ] || fail "no icon at $icon"
    [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
        fail "$icon is not a PNG file"
    dimensions=$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$dimensions" = "${size}x${size}" ] || fail "$icon is $dimensions pixels"
done

[ "$("$prefix/bin/setwright-cli" --version)" = "setwright-cli $version" ] ||
    fail "the installed setwright-cli does not give its version"
[ "$("$prefix/bin/setwright" --version)" = "Setwright $version" ] ||
    fail "the installed setwright does not give its version without a display"

# Without --home the installed programs use ~/.local/share/setwright/, made on the first start.
data=$HOME/.local/share/setwright
status=0
"$prefix/bin/setwright-cli" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "a start without a resource file gave status $status"
grep -qF "created the program folder $data/" "$work/err" ||
    fail "the first start did not say that it made $data/: $(cat "$work/err")"
grep -qF "$data/Setwright.res" "$work/err" ||
    fail "the missing resource file was not looked for in $data/: $(cat "$work/err")"
[ -d "$data" ] || fail "$data was not made"

"$prefix/bin/setwright-sample" "$data" >/dev/null
"$prefix/bin/setwright-cli" --save-missing-roms >"$work/out" 2>"$work/err" ||
    fail "a scan of the sample collection failed: $(cat "$work/out" "$work/err")"
[ -s "$data/Missing Games.txt" ] || fail "the scan wrote no report into $data/"
if grep -q "created the program folder" "$work/err"; then
    fail "the second start claims to have made the folder again"
fi

# XDG_DATA_HOME, when set, is the user's data folder.
export XDG_DATA_HOME=$work/xdg
"$prefix/bin/setwright-cli" >/dev/null 2>"$work/err" || true
[ -d "$XDG_DATA_HOME/setwright" ] || fail "XDG_DATA_HOME was not followed: $(cat "$work/err")"

[ "$(ls "$prefix/bin" | wc -l)" -eq 3 ] || fail "the runs wrote into $prefix/bin"
echo "installed and checked in $prefix"
