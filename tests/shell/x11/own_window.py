#!/usr/bin/env python3
"""The way back from Esc on X11 with a window manager, and the player's own choice of window.

Starts Xvfb with openbox and the game on it, opens the rules (F1) and then the best players
window (Alt+R), which lies on top. Then, five times over:
- Esc in the main window minimises the game, its other windows with it, and the clock pauses;
- a restore as a task bar does it (xdotool windowactivate) brings the windows back, the main
  window with the keyboard and the clock running on;
- right after it, within the two seconds in which the game watches the windows that came back,
  the player goes to one of the others: by Alt+Tab on even rounds, by a pager's activation on
  odd ones (the rules, then the best players, in turn). That window keeps the keyboard, and Esc
  there closes it alone: the game is not minimised and the clock runs on;
- the window is opened again for the next round.
Last, the game is minimised by Esc, restored, and hidden and shown by the test, as a window the
game shows again: it comes back on the screen, never minimised.

Usage: own_window.py PROGRAM. Exits 0 when all of that held, 1 when not, and 77 when Xvfb,
openbox, xdotool or xprop is missing.
"""

import re
import sys
import time

from xvfb_session import Session, missing_tools, run_test, wait_for

CLOCK = re.compile(r"^Время: (\d+)$")
RULES = "Правила игры"
RECORDS = "Лучшие игроки"
KEPT = 1.5  # s the player's window is watched for keeping the keyboard


class Play:
    def __init__(self, session, program):
        self.session = session
        self.program = program

    def x(self, *arguments):
        return self.session.xdotool(*arguments)

    def minimised(self, window):
        return "Iconic" in self.session.run("xprop", "-id", window, "WM_STATE")

    def viewable(self, window):
        return "IsViewable" in self.session.run("xwininfo", "-id", window)

    def active(self):
        return self.x("getactivewindow")

    def window(self, name):
        return wait_for('the window "%s"' % name, lambda: self.x(
            "search", "--onlyvisible", "--name", "^%s$" % name).split("\n")[0])

    def seconds(self):
        shown = CLOCK.match(self.caption())
        return int(shown.group(1)) if shown else None

    def running(self, what):
        """Waits for the clock to tick on."""
        start = wait_for("the clock in the caption " + what, lambda: self.seconds())
        wait_for("the clock running on " + what, lambda: (self.seconds() or 0) > start)

    def open_windows(self):
        self.x("windowactivate", "--sync", self.main)
        wait_for("the main window active", lambda: self.active() == self.main)
        self.x("key", "F1")
        rules = self.window(RULES)
        self.x("windowactivate", "--sync", self.main)
        wait_for("the main window active", lambda: self.active() == self.main)
        self.x("key", "alt+r")
        records = self.window(RECORDS)
        return {RULES: rules, RECORDS: records}

    def away_and_back(self, others):
        self.x("windowactivate", "--sync", self.main)
        wait_for("the main window active before Esc", lambda: self.active() == self.main)
        self.x("key", "Escape")
        wait_for("the game minimised by Esc", lambda: self.minimised(self.main))
        wait_for("the other windows off the screen with it",
                 lambda: not any(self.viewable(w) for w in others.values()))
        self.x("windowactivate", self.main)
        wait_for("the main window back, active",
                 lambda: self.viewable(self.main) and self.active() == self.main)
        wait_for("the other windows back",
                 lambda: all(self.viewable(w) for w in others.values()))

    def choose(self, round_, others):
        """The player goes to another window of the game; the one chosen."""
        if round_ % 2 == 0:
            self.x("key", "alt+Tab")
            chosen = wait_for("another window of the game active after Alt+Tab", lambda: (
                lambda a: a if a in others.values() else None)(self.active()))
            how = "Alt+Tab"
        else:
            chosen = others[RULES if round_ % 4 == 1 else RECORDS]
            self.x("windowactivate", chosen)
            wait_for("the chosen window active", lambda: self.active() == chosen)
            how = "a pager"
        deadline = time.monotonic() + KEPT
        while time.monotonic() < deadline:
            if self.active() != chosen:
                raise RuntimeError("the game took the keyboard back from the window the player "
                                   "chose by %s" % how)
            time.sleep(0.1)
        return chosen, how

    def play(self):
        self.session.start_x()
        game = self.session.start([self.program])
        self.main, self.caption = self.session.game_window(game, self.program)
        self.x("windowactivate", "--sync", self.main)
        self.x("key", "space")
        self.running("after Space")
        others = self.open_windows()
        for round_ in range(5):
            self.away_and_back(others)
            self.running("after the return, round %d" % round_)
            chosen, how = self.choose(round_, others)
            name = next(n for n, w in others.items() if w == chosen)
            self.x("key", "Escape")
            wait_for('"%s" closed by its Esc' % name, lambda: not self.viewable(chosen))
            if self.minimised(self.main):
                raise RuntimeError('Esc in "%s", chosen by %s right after the return, minimised '
                                   "the game" % (name, how))
            self.running('after Esc in "%s"' % name)
            print("round %d: %s chose \"%s\", whose Esc closed it alone" % (round_, how, name))
            self.x("windowactivate", "--sync", self.main)
            wait_for("the main window active", lambda: self.active() == self.main)
            self.x("key", "F1" if name == RULES else "alt+r")
            others[name] = self.window(name)
        # A window the game shows again after its own minimise shows, never minimised.
        self.away_and_back(others)
        self.x("windowunmap", "--sync", self.main)
        self.x("windowmap", "--sync", self.main)
        time.sleep(1)
        if self.minimised(self.main) or not self.viewable(self.main):
            raise RuntimeError("the main window, shown again after the game's own minimise, "
                               "came back minimised")
        print("shown again after the game's own minimise, the main window is on the screen")


def main():
    return run_test(__doc__, missing_tools("xwininfo"),
                    lambda: Session("kelvaro-own-window-", QT_QPA_PLATFORM="xcb"),
                    lambda session, program: Play(session, program).play())


if __name__ == "__main__":
    sys.exit(main())
