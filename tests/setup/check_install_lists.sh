#!/usr/bin/env bash
# Checks what each set-up command asks apt-get to install on a machine that has nothing: the
# player's command what building and playing need and no test tool, the test command the rest.
#
# tests/setup/check_install_lists.sh SOURCE_FOLDER
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Stand-ins for the package tools: nothing is installed, no versioned package is known, and each
# apt-get install writes the packages it was asked for, one a line.
mkdir "$scratch/bin"
cat >"$scratch/bin/dpkg-query" <<'STAND_IN'
#!/bin/sh
exit 1
STAND_IN
cat >"$scratch/bin/apt-cache" <<'STAND_IN'
#!/bin/sh
exit 100
STAND_IN
cat >"$scratch/bin/apt-get" <<'STAND_IN'
#!/bin/sh
[ "$1" = install ] || exit 0
for word in "$@"; do
    case $word in install | -*) ;; *) echo "$word" >>"$ASKED" ;; esac
done
STAND_IN
cat >"$scratch/bin/sudo" <<'STAND_IN'
#!/bin/sh
exec "$@"
STAND_IN
cat >"$scratch/bin/clang" <<'STAND_IN'
#!/bin/sh
echo "Debian clang version 14.0.6"
STAND_IN
chmod +x "$scratch"/bin/*

asked_by() {
    ASKED=$scratch/$1.txt PATH=$scratch/bin:$PATH "$source/scripts/setup" "$1" >/dev/null
    sort -u "$scratch/$1.txt"
}
play=$(asked_by play)
test=$(asked_by test)
failed=0
need() {  # list, what, packages...
    local list=$1 what=$2
    shift 2
    for p in "$@"; do
        grep -qx -- "$p" <<<"$list" || { echo "$what does not install $p" >&2; failed=1; }
    done
}
never() {
    local list=$1 what=$2
    shift 2
    for p in "$@"; do
        if grep -qx -- "$p" <<<"$list"; then
            echo "$what installs $p, which only the tests need" >&2
            failed=1
        fi
    done
}

# Building and running the game.
need "$play" "the player's command" build-essential cmake ninja-build qt6-base-dev \
    qt6-translations-l10n qt6-wayland fonts-dejavu-core
never "$play" "the player's command" orca speech-dispatcher espeak-ng sway wtype grim clang \
    clang-format lintian xvfb xdotool openbox imagemagick libgtest-dev libgmock-dev \
    libbenchmark-dev qt6ct python3-pyatspi mutter pipewire
# The tests: all of the player's list and their own tools.
need "$test" "the test command" $play orca speech-dispatcher sway clang clang-format lintian \
    xvfb xdotool libgtest-dev libbenchmark-dev qt6-base-private-dev libclang-rt-14-dev mutter \
    pipewire kwin-wayland plasma-wayland-protocols

# Each command runs the set-up of its own list.
grep -qx 'scripts/setup play' "$source/scripts/play" ||
    { echo "scripts/play does not set up the player's list" >&2; failed=1; }
grep -qx 'scripts/setup test' "$source/scripts/test" ||
    { echo "scripts/test does not set up the test list" >&2; failed=1; }

echo "The player's command installs: $(tr '\n' ' ' <<<"$play")"
exit $failed
