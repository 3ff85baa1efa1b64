#!/usr/bin/env bash
# Fails where a room of the game includes what it may not: src/widgets anything of D-Bus, the X
# server, Wayland or a screen reader's (QAccessible); src/game and src/records anything of Qt.
# Usage: rooms.sh SRC_FOLDER
set -u
src=${1:?the src folder}
status=0
check() {
    local room=$1 pattern=$2 what=$3
    local found
    found=$(grep -n -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" \
        "$src/$room"/*.h "$src/$room"/*.cpp 2>/dev/null)
    if [ -n "$found" ]; then
        echo "src/$room includes $what:"
        echo "$found"
        status=1
    fi
}
for room in widgets game records; do
    if ! ls "$src/$room"/*.cpp >/dev/null 2>&1; then
        echo "no sources in src/$room"
        status=1
    fi
done
check widgets 'QDBus|QtDBus|xcb/|X11/|wayland-|QAccessible|qaccessible|private/|qpa/' \
    "a header of D-Bus, X11, Wayland, accessibility or Qt's private platform"
check game 'Q|qt' "Qt"
check records 'Q|qt' "Qt"
[ $status -eq 0 ] && echo "every room includes only what it may"
exit $status
