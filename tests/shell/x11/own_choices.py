#!/usr/bin/env python3
"""The game's start keeps its choices to itself, in a real X server of the test's own.

Starts a session bus of its own (the system's services activatable on it, the accessibility bus
among them, and none running), Xvfb with openbox, and beside them a Wayland "compositor" that
takes every connection and never answers. The game is started as on a Wayland session with
XWayland: WAYLAND_DISPLAY naming that compositor, XDG_SESSION_TYPE=wayland, DISPLAY set, no
platform chosen. It checks that:

- the game does not wait on the silent compositor: its window comes on the X server, and it
  plays (Space opens the cursor's cell and the caption's clock runs);
- a program the game starts sees the environment the game was started with: the About window's
  link, opened with the keyboard, runs an xdg-open of the test's own that writes down its
  environment, in which there is no QT_QPA_PLATFORM or QT_WAYLAND_DISABLE_WINDOWDECORATION;
- asking whether a screen reader runs started nothing: no org.a11y.Bus on the bus at the end.

Usage: own_choices.py PROGRAM. Exits 0 when all holds, 1 when not, and 77 when Xvfb, openbox,
xdotool, dbus-daemon, dbus-send or the accessibility bus's service (at-spi2-core) is missing.
"""

import os
import re
import socket
import subprocess
import sys
import time

from xvfb_session import SKIP, Session, missing_tools, run_test, wait_for

CLOCK = re.compile(r"^Время: \d+$")
A11Y_BUS = "org.a11y.Bus"
CHOICES = ("QT_QPA_PLATFORM", "QT_WAYLAND_DISABLE_WINDOWDECORATION")


def bus(session, method, *arguments):
    return session.run("dbus-send", "--bus=" + session.env["DBUS_SESSION_BUS_ADDRESS"],
                       "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus." + method, *arguments)


def start_desktop(session):
    daemon = session.start(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--print-address=1"], stdout=subprocess.PIPE)
    session.env["DBUS_SESSION_BUS_ADDRESS"] = daemon.stdout.readline().decode().strip()
    if A11Y_BUS not in bus(session, "ListActivatableNames"):
        return False
    if "true" in bus(session, "NameHasOwner", "string:" + A11Y_BUS):
        raise RuntimeError("the accessibility bus runs before the game started")

    session.start_x()
    # Takes connections into its backlog and never reads them; closed with the test.
    silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    silent.bind(os.path.join(session.env["XDG_RUNTIME_DIR"], "silent-0"))
    silent.listen(8)
    return silent


def opener(session):
    """An xdg-open that writes down the environment it was started with; returns where."""
    written = os.path.join(session.home, "opened.env")
    script = os.path.join(session.folder("bin"), "xdg-open")
    with open(script, "w", encoding="utf-8") as out:
        out.write('#!/bin/sh\nenv > "%s.part" && mv "%s.part" "%s"\n' % (written, written,
                                                                        written))
    os.chmod(script, 0o755)
    return written


def play_with_choices(session, program):
    written = opener(session)
    env = dict(session.env, WAYLAND_DISPLAY="silent-0", XDG_SESSION_TYPE="wayland",
               PATH=session.folder("bin") + ":" + session.env["PATH"])
    started = time.monotonic()
    game = session.start([program], env=env)
    window, caption = session.game_window(game, program)
    print("the game's window came %.1f s after its start" % (time.monotonic() - started))

    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("key", "space")
    wait_for("the clock in the caption after Space", lambda: CLOCK.match(caption()))

    # "Игра" by a click, then Right to "?", Up to its last item, "О программе", and Enter.
    session.open_game_menu(window)
    for key in ("Right", "Up", "Return"):
        session.xdotool("key", key)
        time.sleep(0.3)
    about = wait_for("the About window", lambda: session.xdotool(
        "search", "--onlyvisible", "--name", "^О программе$"))
    session.xdotool("windowactivate", "--sync", about.split("\n")[0])
    # OK has the focus; Tab goes to the web page's link, and Enter opens it.
    session.xdotool("key", "Tab")
    time.sleep(0.3)
    session.xdotool("key", "Return")
    wait_for("the link opened by xdg-open", lambda: os.path.exists(written))
    with open(written, encoding="utf-8", errors="replace") as seen:
        variables = dict(line.split("=", 1) for line in seen.read().splitlines() if "=" in line)
    leaked = [name + "=" + variables[name] for name in CHOICES if name in variables]
    if leaked:
        raise RuntimeError("the started program saw the game's own choice: " + ", ".join(leaked))
    if variables.get("DISPLAY") != session.env["DISPLAY"]:
        raise RuntimeError("the started program lacks the game's environment: %r" % variables)
    print("the link's program saw none of", ", ".join(CHOICES))

    if "true" in bus(session, "NameHasOwner", "string:" + A11Y_BUS):
        raise RuntimeError("the game started the accessibility bus")
    print("no accessibility bus was started")
    caption()  # still running


def play(session, program):
    """The desktop, then the game in it; the silent compositor closed at the end."""
    silent = start_desktop(session)
    if not silent:
        print("skipped, missing: the accessibility bus's service (package at-spi2-core)")
        return SKIP
    try:
        play_with_choices(session, program)
    finally:
        silent.close()


def main():
    return run_test(__doc__, missing_tools("dbus-daemon", "dbus-send"),
                    lambda: Session("kelvaro-choices-"), play)


if __name__ == "__main__":
    sys.exit(main())
