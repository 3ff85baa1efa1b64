#!/usr/bin/env python3
"""The field's keys after a menu of the bar, in a real X server of the test's own.

Starts Xvfb with openbox and the game, opens the menu "Игра" by a click on its title (xdotool's
real X input), closes it with Esc and presses Space: the cursor's cell opens, so the clock runs
and the caption reads "Время: N". The next Esc is the game's own: the window is iconified.

Usage: menu_keys.py PROGRAM. Exits 0 when the keys came back, 1 when not, and 77 when Xvfb,
openbox or xdotool is missing.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
WAIT = 20  # s for the game to answer a step; a build with the sanitizers is slow
MENU_TITLE = (18, 10)  # a point on "Игра", from the top-left corner of the window's contents
CLOCK = re.compile(r"^Время: \d+$")


def wait_for(what, check, seconds=WAIT):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    raise RuntimeError("waited %d s in vain for %s" % (seconds, what))


class Session:
    """Xvfb, openbox and the game, each in a folder of the test's own, stopped at the end."""

    def __init__(self):
        self.children = []
        self.home = tempfile.mkdtemp(prefix="kelvaro-menu-")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                    "LANG": "C.UTF-8", "QT_QPA_PLATFORM": "xcb",
                    "XDG_RUNTIME_DIR": self.folder("runtime"),
                    "XDG_CONFIG_HOME": self.folder("config")}
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]

    def folder(self, name):
        path = os.path.join(self.home, name)
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def start(self, argv, **kwargs):
        log = open(os.path.join(self.home, os.path.basename(argv[0]) + ".log"), "wb")
        child = subprocess.Popen(argv, env=self.env, stderr=log, cwd=self.home, **kwargs)
        self.children.append(child)
        return child

    def log(self, name):
        try:
            with open(os.path.join(self.home, name + ".log"), "rb") as log:
                return log.read()[-2000:].decode(errors="replace")
        except OSError:
            return ""

    def xdotool(self, *arguments):
        done = subprocess.run(["xdotool"] + list(arguments), env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=WAIT)
        return done.stdout.decode().strip() if done.returncode == 0 else ""

    def stop(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(5)
                except subprocess.TimeoutExpired:
                    child.kill()
        shutil.rmtree(self.home, ignore_errors=True)


def play(session, program):
    server = session.start(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                            "1024x768x24"], stdout=subprocess.PIPE)
    session.env["DISPLAY"] = ":" + server.stdout.readline().decode().strip()
    session.start(["openbox"])
    wait_for("openbox", lambda: session.xdotool("getactivewindow") or
             subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=session.env,
                            stdout=subprocess.PIPE).stdout.count(b"window id") > 0)
    game = session.start([program])
    window = wait_for("the game's window", lambda: session.xdotool(
        "search", "--onlyvisible", "--name", "^Kelvaro$").split("\n")[0])

    def caption():
        if game.poll() is not None:
            raise RuntimeError("the game ended:\n" + session.log(os.path.basename(program)))
        return session.xdotool("getwindowname", window)

    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("mousemove", "--window", window, str(MENU_TITLE[0]), str(MENU_TITLE[1]),
                    "click", "1")
    wait_for('the menu "Игра" open', lambda: session.xdotool(
        "search", "--onlyvisible", "--class", "kelvaro") .count("\n") >= 1)
    session.xdotool("key", "Escape")
    wait_for("the menu closed", lambda: session.xdotool(
        "search", "--onlyvisible", "--class", "kelvaro").count("\n") == 0)
    session.xdotool("key", "space")
    wait_for('the clock in the caption after Space', lambda: CLOCK.match(caption()))
    session.xdotool("key", "Escape")
    wait_for("the game iconified by the next Esc", lambda: b"Iconic" in subprocess.run(
        ["xprop", "-id", window, "WM_STATE"], env=session.env, stdout=subprocess.PIPE).stdout)
    print("after the menu closed by Esc, Space played and the next Esc minimised the game")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    missing = [tool for tool in ("Xvfb", "openbox", "xdotool", "xprop") if not shutil.which(tool)]
    if missing:
        print("skipped, missing:", ", ".join(missing))
        return SKIP
    session = Session()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        play(session, os.path.abspath(sys.argv[1]))
    except (RuntimeError, subprocess.TimeoutExpired) as failure:
        print("FAILED:", failure)
        return 1
    finally:
        session.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
