#!/usr/bin/env python3
"""Esc on X11 without a window manager, in a real X server of the test's own.

Starts Xvfb with no window manager, where no window is ever minimised, and the game on it. Space
opens the cursor's cell and the clock runs in the caption ("Время: N"); Esc pauses it, the
window staying on the screen; the next key plays on and the clock runs again.

Usage: esc_alone.py PROGRAM. Exits 0 when the clock paused and ran on, 1 when not, and 77 when
Xvfb, xdotool or xprop is missing.
"""

import re
import sys
import time

from xvfb_session import Session, missing_tools, run_test, wait_for

CLOCK = re.compile(r"^Время: (\d+)$")
STILL = 2.5  # s the caption is watched for a tick while the game is paused


def play(session, program):
    session.start_x(manager=False)
    game = session.start([program])
    window, caption = session.game_window(game, program)
    session.xdotool("windowfocus", "--sync", window)
    session.xdotool("key", "space")
    wait_for("the clock in the caption after Space", lambda: CLOCK.match(caption()))
    session.xdotool("key", "Escape")
    time.sleep(0.5)  # a tick under way as Esc came may still show
    paused = caption()
    deadline = time.monotonic() + STILL
    while time.monotonic() < deadline:
        if caption() != paused:
            raise RuntimeError("the clock ran on after Esc: %r, then %r" % (paused, caption()))
        time.sleep(0.1)
    if "IsViewable" not in session.run("xwininfo", "-id", window):
        raise RuntimeError("the window left the screen, with no window manager to bring it back")
    print("paused at", paused)
    session.xdotool("key", "Right")
    seconds = int(CLOCK.match(paused).group(1))
    wait_for("the clock running again after the next key", lambda: (
        lambda shown: shown and int(shown.group(1)) > seconds)(CLOCK.match(caption())))
    print("after the next key:", caption())


def main():
    return run_test(__doc__, [tool for tool in missing_tools("xwininfo") if tool != "openbox"],
                    lambda: Session("kelvaro-alone-", QT_QPA_PLATFORM="xcb"), play)


if __name__ == "__main__":
    sys.exit(main())
