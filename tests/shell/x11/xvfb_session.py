# A real X server of a test's own, with openbox, and the programs the test starts on it.
"""The session of the X11 tests that play the game by real X input: a folder of the test's own for
HOME and the XDG folders, Xvfb on a free display with openbox managing its windows, xdotool for
keys and clicks, and every program started stopped at the end."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
WAIT = 20  # s for the game to answer a step; a build with the sanitizers is slow
MENU_TITLE = (18, 10)  # a point on "Игра", from the top-left corner of the window's contents


def wait_for(what, check, seconds=WAIT):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    raise RuntimeError("waited %d s in vain for %s" % (seconds, what))


class Session:
    """Programs started in a folder of the test's own, each logged, stopped at the end."""

    def __init__(self, prefix, **env):
        self.children = []
        self.home = tempfile.mkdtemp(prefix=prefix)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                    "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": self.folder("runtime"),
                    "XDG_CONFIG_HOME": self.folder("config")}
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.env.update(env)

    def folder(self, name):
        path = os.path.join(self.home, name)
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def start(self, argv, env=None, **kwargs):
        log = open(os.path.join(self.home, os.path.basename(argv[0]) + ".log"), "wb")
        child = subprocess.Popen(argv, env=env or self.env, stderr=log, cwd=self.home, **kwargs)
        self.children.append(child)
        return child

    def log(self, name):
        try:
            with open(os.path.join(self.home, name + ".log"), "rb") as log:
                return log.read()[-2000:].decode(errors="replace")
        except OSError:
            return ""

    def run(self, *argv):
        """A program's output, or "" where it failed."""
        done = subprocess.run(list(argv), env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=WAIT)
        return done.stdout.decode().strip() if done.returncode == 0 else ""

    def xdotool(self, *arguments):
        return self.run("xdotool", *arguments)

    def start_x(self, manager=True):
        """Xvfb on a free display, and openbox on it once it manages the screen, unless no
        window manager is wanted."""
        server = self.start(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                             "1024x768x24"], stdout=subprocess.PIPE)
        self.env["DISPLAY"] = ":" + server.stdout.readline().decode().strip()
        if not manager:
            return
        self.start(["openbox"])
        wait_for("openbox", lambda: self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")
                 .count("window id") > 0)

    def game_window(self, game, program):
        """The game's main window once it shows, and a reader of its caption that fails where
        the game has ended."""
        window = wait_for("the game's window", lambda: self.xdotool(
            "search", "--onlyvisible", "--name", "^Kelvaro$").split("\n")[0])

        def caption():
            if game.poll() is not None:
                raise RuntimeError("the game ended:\n" + self.log(os.path.basename(program)))
            return self.xdotool("getwindowname", window)

        return window, caption

    def open_game_menu(self, window):
        """The menu "Игра", opened by a click on its title."""
        self.xdotool("windowactivate", "--sync", window)
        self.xdotool("mousemove", "--window", window, str(MENU_TITLE[0]), str(MENU_TITLE[1]),
                     "click", "1")
        wait_for('the menu "Игра" open', lambda: self.xdotool(
            "search", "--onlyvisible", "--class", "kelvaro").count("\n") >= 1)

    def stop(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(5)
                except subprocess.TimeoutExpired:
                    child.kill()
        shutil.rmtree(self.home, ignore_errors=True)


def missing_tools(*extra):
    """The X tools, and extra, that this machine lacks."""
    return [tool for tool in ("Xvfb", "openbox", "xdotool", "xprop") + extra
            if not shutil.which(tool)]


def run_test(usage, missing, make_session, play):
    """A test's whole run: its usage without PROGRAM, 77 with the tools the machine lacks, else
    play(session, program) in a session made for it and stopped at the end. A failure prints
    the game's log and gives 1; play's own result (None for a pass) is the status otherwise."""
    if len(sys.argv) != 2:
        print(usage)
        return 2
    if missing:
        print("skipped, missing:", ", ".join(missing))
        return SKIP
    program = os.path.abspath(sys.argv[1])
    session = make_session()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        return play(session, program) or 0
    except (RuntimeError, subprocess.TimeoutExpired) as failure:
        print("FAILED:", failure)
        print("--- the game's log:\n" + session.log(os.path.basename(program)))
        return 1
    finally:
        session.stop()
