#!/usr/bin/env python3
# What the Orca screen reader speaks of the game in a GNOME session: mutter on Wayland, the game
# on XWayland, the keys through mutter as a real keyboard's come.
"""Starts mutter headless on Wayland with XWayland, a session bus, PipeWire and the
accessibility bus with the screen reader switch on, speech-dispatcher with espeak-ng into a null
sound device and Orca with both of the session's displays, then the game as a desktop starts it
(no platform chosen: it takes XWayland under mutter). The keys go in through mutter's remote
desktop (org.gnome.Mutter.RemoteDesktop, NotifyKeyboardKeycode), so that mutter hands them to
Orca's keyboard monitor before the game sees them, as it does with a real keyboard. What Orca
spoke is read from its debug file.

It checks that:

- the start is named: the field ("Минное поле") and its size ("table with 8 rows 8 columns");
- Space on the cursor's closed cell speaks it opened ("открыта, ...");
- 2 on a closed cell speaks the mark ("помечена: мина средних размеров") and its counter
  ("Средних мин: 1");
- 1 with Orca's modifier (Insert) held is left to Orca: the cell is still heard closed,
  unmarked;
- opening closed cells one by one meets a mine, and the loss is spoken ("ВЫ ПРОИГРАЛИ").

With --by-ear, it plays a whole novice game by ear instead, as orca_by_ear.py does under X11,
and wins it: every fact about the field taken from what Orca spoke, a cell heard alone wherever
one was acted on, over more than two minutes of play.

orca_gnome.py [--by-ear] PROGRAM QT_PLUGIN_FOLDER [LOG]. With LOG, every line Orca spoke is
copied there. Exits 77 when mutter, Xwayland, PipeWire, WirePlumber, dbus-daemon, Orca,
speech-dispatcher or its espeak-ng module, the accessibility bus or python3's gi is missing, or
another Orca runs. Two runs of the Orca tests at once take turns (a lock file of the user's)."""

import os
import re
import sys
import time

from compositor_session import Failure, Needs, play_session
from mutter_play import MutterSession, Remote, TOOLS as MUTTER_TOOLS, own_x_sockets_folder
from orca_wayland import (ESPEAK_MODULE, LAUNCHER, START_WAIT, TOOLS as ORCA_TOOLS, Ears,
                          Hearing, by_ear_option, orca_by_ear, other_orca, play, take_turn)

# evdev's key codes, as mutter's remote desktop takes them: the letters and digits by the rows
# of a US keyboard, as the codes run along them, and the other keys by name.
KEYCODES = dict(
    {key: code for row, first in (("1234567890", 2), ("qwertyuiop", 16), ("asdfghjkl", 30),
                                  ("zxcvbnm", 44)) for code, key in enumerate(row, first)},
    escape=1, space=57, up=103, left=105, right=106, down=108, insert=110, home=102, end=107,
    pageup=104, pagedown=109, f2=60, shift=42, **{"return": 28})
KEY_GAP = 0.05  # s between the steps of a key, as a typist's
# The key pressed with Orca's modifier held: a mark key, which the game must leave alone. Space
# would show Orca's preferences on the game's display, and once they close Orca 48 may take a
# new object for one of theirs, gone, and never speak it.
COMMAND = "1"


class GnomeOrca(Ears, MutterSession):
    """mutter, speech, Orca and the game, with the keys through mutter."""

    def __init__(self, tools, plugins):
        super().__init__(tools, plugins, None)
        self.variables.update(LC_ALL="C.UTF-8")
        self.remote = None
        self.hear()

    def start_all(self, program):
        self.start()  # the bus, PipeWire and mutter with XWayland
        self.start_speech()
        self.remote = Remote(self)
        self.start_orca(DISPLAY=self.display, WAYLAND_DISPLAY="kelvaro-mutter")
        self.game = self.spawn("kelvaro", [program], env=self.env(
            WAYLAND_DISPLAY="kelvaro-mutter", XDG_SESSION_TYPE="wayland",
            XDG_CURRENT_DESKTOP="GNOME", QT_PLUGIN_PATH=self.plugins,
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))

    def keycode(self, name, pressed):
        self.remote.desktop_call("NotifyKeyboardKeycode", "(ub)", KEYCODES[name], pressed)
        time.sleep(KEY_GAP)

    def do(self, steps):
        """The steps of the keys ("key space", "keydown insert", "wait 150", ...) in turn."""
        words = steps.split()
        for verb, word in zip(words[::2], words[1::2]):
            if verb == "wait":
                time.sleep(int(word) / 1000)
            elif verb == "key":
                self.keycode(word, True)
                self.keycode(word, False)
            else:
                self.keycode(word, verb == "keydown")
        self.remote.pump()


def check_start(session, failures):
    """The field and its size named as the game starts."""
    session.heard("Orca to name the field", lambda line: "Минное поле" in line, START_WAIT,
                  since=0)
    size = session.heard("Orca to give the field's size", lambda line: re.match(
        r"table with \d+ rows \d+ columns", line) is not None, START_WAIT, since=0)
    print("the start spoke: %s" % session.spoken, flush=True)
    if size.rstrip(".") != "table with 8 rows 8 columns":
        failures.append("the field's size was spoken as \"%s\"" % size)


def check_counter(session, failures):
    """The mark's counter, spoken with the mark."""
    if not any(line.startswith("Средних мин: 1") for line in session.spoken):
        failures.append("the mark's counter (\"Средних мин: 1\") was not spoken")


def main():
    by_ear, arguments = by_ear_option(sys.argv[1:])
    if len(arguments) not in (2, 3):
        print(__doc__)
        return 2
    program, plugins = (os.path.abspath(a) for a in arguments[:2])
    log = os.path.abspath(arguments[2]) if len(arguments) == 3 else None
    tools = {name: package for name, package in dict(MUTTER_TOOLS, **ORCA_TOOLS).items()
             if name not in ("kwin_wayland", "Xvfb", "xdotool", "dbus-run-session")}
    needs = Needs(tools)
    for path, package in ((LAUNCHER, "at-spi2-core"),
                          (ESPEAK_MODULE, "speech-dispatcher-espeak-ng")):
        needs.program(path, "%s (package %s)" % (path, package))
    needs.module("gi", "python3's gi (package python3-gi)")
    if needs.missing:
        return needs.skipped()
    if os.getuid() == 0 and not own_x_sockets_folder():
        print("skipped: no mount namespace for XWayland's sockets")
        return 77
    turn = take_turn()
    if turn is None:
        print("FAILED: another run of the Orca tests kept its turn")
        return 1
    if other_orca():
        print("skipped: another Orca runs for this user")  # a skip, which fails a CI run
        return 77
    session = GnomeOrca(needs.tools, plugins)

    def run():
        failures = []
        try:
            session.start_all(program)
            check_start(session, failures)
            if by_ear:
                orca_by_ear.by_ear_from_the_start(Hearing(session), failures)
            else:
                play(session, failures, command=COMMAND)
                check_counter(session, failures)
        finally:
            session.keep_what_was_spoken(log)
            if session.remote is not None:
                session.remote.close()
        if failures:
            raise Failure("; ".join(failures))

    try:
        return play_session(session, run, ["orca", "mutter", "kelvaro"], (
            "A novice game won by ear under GNOME's mutter." if by_ear else
            "Orca spoke the game under GNOME's mutter: its start, an opening, a mark, the loss, "
            "and kept its modifier's keys."))
    finally:
        turn.close()


if __name__ == "__main__":
    sys.exit(main())
