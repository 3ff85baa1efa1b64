#!/bin/sh
# Without a display, or with one that cannot be reached, the game says so in one line and exits 1.
program="$1"
status=0
check() {
    what="$1"
    shift
    out=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$program" 2>&1)
    rc=$?
    lines=$(printf '%s\n' "$out" | wc -l)
    if [ "$rc" -ne 1 ] || [ "$lines" -ne 1 ] || ! printf '%s' "$out" | grep -q 'no display'; then
        echo "$what: exit $rc, $lines lines:"
        printf '%s\n' "$out"
        status=1
    else
        echo "$what: $out"
    fi
}
check "no DISPLAY" env -u DISPLAY
check "unreachable DISPLAY" env DISPLAY=:9876
exit $status
