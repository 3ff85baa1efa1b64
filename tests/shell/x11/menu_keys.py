#!/usr/bin/env python3
"""The field's keys after a menu of the bar, in a real X server of the test's own.

Starts Xvfb with openbox and the game, opens the menu "Игра" by a click on its title (xdotool's
real X input), closes it with Esc and presses Space: the cursor's cell opens, so the clock runs
and the caption reads "Время: N". The next Esc is the game's own: the window is iconified.

Usage: menu_keys.py PROGRAM. Exits 0 when the keys came back, 1 when not, and 77 when Xvfb,
openbox or xdotool is missing.
"""

import re
import sys

from xvfb_session import Session, missing_tools, run_test, wait_for

CLOCK = re.compile(r"^Время: \d+$")


def play(session, program):
    session.start_x()
    game = session.start([program])
    window, caption = session.game_window(game, program)
    session.open_game_menu(window)
    session.xdotool("key", "Escape")
    wait_for("the menu closed", lambda: session.xdotool(
        "search", "--onlyvisible", "--class", "kelvaro").count("\n") == 0)
    session.xdotool("key", "space")
    wait_for('the clock in the caption after Space', lambda: CLOCK.match(caption()))
    session.xdotool("key", "Escape")
    wait_for("the game iconified by the next Esc", lambda: "Iconic" in session.run(
        "xprop", "-id", window, "WM_STATE"))
    print("after the menu closed by Esc, Space played and the next Esc minimised the game")


def main():
    return run_test(__doc__, missing_tools(),
                    lambda: Session("kelvaro-menu-", QT_QPA_PLATFORM="xcb"), play)


if __name__ == "__main__":
    sys.exit(main())
