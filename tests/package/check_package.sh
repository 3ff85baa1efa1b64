#!/usr/bin/env bash
# Checks the Debian package: lintian finds nothing, it depends on run-time libraries only and
# recommends Qt's translations (for Qt's own texts in Russian) and Qt's wayland platform, and the
# program unpacked from it starts from its desktop entry, in a window, with its records folder.
#
# tests/package/check_package.sh path/to/kelvaro_<version>_<arch>.deb
set -euo pipefail
deb=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "-- lintian"
lintian --fail-on error,warning --info "$deb"

echo "-- files"
dpkg-deb --contents "$deb"

echo "-- dependencies"
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
if grep -Eq -- '-dev\b|-dev-tools|qt6-base-dev|build-essential|libgtest|cmake' <<<"$depends"; then
    echo "the package depends on a build-time package" >&2
    exit 1
fi
# Each dependency is a run-time library (libNAME…): the game runs without anything else.
IFS=',' read -r -a names <<<"$depends"
for name in "${names[@]}"; do
    name=$(sed -E 's/^ *([^ ]+).*/\1/' <<<"$name")
    case $name in
        lib*) ;;
        *) echo "the package depends on $name, which is no run-time library" >&2
           exit 1 ;;
    esac
done
grep -q 'libqt6widgets6' <<<"$depends" || { echo "no dependency on Qt's widgets" >&2; exit 1; }
recommends=$(dpkg-deb --field "$deb" Recommends)
echo "Recommends: $recommends"
grep -Eq '(^|, )qt6-translations-l10n\b' <<<"$recommends" ||
    { echo "Qt's translations are not recommended: Qt's own texts would stay English" >&2; exit 1; }
grep -Eq '(^|, )qt6-wayland\b' <<<"$recommends" ||
    { echo "qt6-wayland is not recommended: a Wayland desktop would run the game through XWayland" >&2; exit 1; }

echo "-- the unpacked program, started from its desktop entry"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
entry=$root/usr/share/applications/kelvaro.desktop
desktop-file-validate "$entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
read -r -a command <<<"$exec_line"
command[0]=$root/usr/games/${command[0]}
echo "Exec=$exec_line -> ${command[*]}"

export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
mkdir -p "$HOME"
cd "$HOME"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
    "$@" >"$HOME/kelvaro.log" 2>&1 &
    game=$!
    if ! timeout 20 xdotool search --sync --onlyvisible --name "^Kelvaro$" >/dev/null; then
        echo "no window of the game was mapped" >&2
        cat "$HOME/kelvaro.log" >&2
        exit 1
    fi
    folder=$(readlink "/proc/$game/cwd")
    if [ "$folder" != "$XDG_DATA_HOME/Kelvaro" ]; then
        echo "the game keeps its records in $folder, not in $XDG_DATA_HOME/Kelvaro" >&2
        exit 1
    fi
    kill "$game"
    wait "$game" 2>/dev/null || true
' bash "${command[@]}"
echo "The package is clean and its game starts from the desktop entry."
