#!/usr/bin/env python3
# The game natively on Wayland, in a headless sway session of its own, played by keys.
"""Starts sway headless as an unprivileged user with a runtime folder of its own, runs the game in
it on Qt's wayland platform and plays it with wtype's virtual keyboard, reading each window's
title and place from sway's tree:

- the game's window is a native one (xdg-shell, app_id "kelvaro"), and a screenshot shows it;
- the rules and the best players window open as floating windows over the game, and Esc closes
  the rules;
- a first key opens a cell and the caption's clock ("Время: N") runs;
- Esc in the main window, which sway never minimises, pauses the clock and takes the best players
  window off the screen; the next key, from the same virtual keyboard, runs the clock on and
  brings the window back;
- Alt+X ends the program with status 0.

sway_play.py PROGRAM QT_PLUGIN_FOLDER SHOTS_FOLDER
Exits 77 when sway, swaymsg, wtype, grim or Qt's wayland platform is missing."""

import glob
import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
START_WAIT = 45  # s for the game's window; a build with the sanitizers starts slowly
STEP_WAIT = 15  # s for a window or a caption to change after a key
STILL = 2.5  # s that a paused clock is watched for
KEY_GAP_MS = 10000  # between Esc and the next key, for the paused clock to be read
KEPT_MS = 6000  # the virtual keyboard kept after the key, while the clock is seen running on
CLOCK = re.compile(r"^Время: (\d+)$")
# The programs needed and the Debian packages that bring them.
TOOLS = {"sway": "sway", "swaymsg": "sway", "wtype": "wtype", "grim": "grim"}
# sway headless with no input devices and software drawing; windows of a fixed size float.
SWAY_CONFIG = """output HEADLESS-1 resolution 1024x768 bg #3a6ea5 solid_color
default_border normal
focus_follows_mouse no
xwayland disable
"""


class Failure(Exception):
    pass


class Session:
    """A sway session in a folder of its own, owned by the user the programs run as."""

    def __init__(self, tools, plugins):
        self.tools = tools
        self.plugins = plugins
        self.folder = tempfile.mkdtemp(prefix="kelvaro-wayland-")
        self.user = None  # (uid, gid) to run as, when the test runs as root
        if os.getuid() == 0:
            nobody = pwd.getpwnam("nobody")
            self.user = (nobody.pw_uid, nobody.pw_gid)
        self.runtime = self.path("runtime")
        for name in ("runtime", "home", "config", "cache", "data", "play"):
            os.mkdir(self.path(name), 0o700)
        with open(self.path("sway.config"), "w", encoding="utf-8") as config:
            config.write(SWAY_CONFIG)
        self.sway = None
        self.game = None
        self.helpers = []
        self.socket = None
        self.ipc = None

    def path(self, name):
        return os.path.join(self.folder, name)

    def own(self):
        """Hands the whole folder to the user the programs run as."""
        if self.user is None:
            return
        for root, folders, files in os.walk(self.folder):
            for name in [root] + [os.path.join(root, n) for n in folders + files]:
                os.chown(name, *self.user)

    def env(self, **extra):
        """Nothing of the developer's desktop; the sanitizers' settings pass through."""
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.path("home"),
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_CACHE_HOME": self.path("cache"),
            "XDG_DATA_HOME": self.path("data"),
            "LANG": "C.UTF-8",
        }
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        if self.socket is not None:
            env["WAYLAND_DISPLAY"] = self.socket
            env["SWAYSOCK"] = self.ipc
        env.update(extra)
        return env

    def command(self, argv):
        """argv as the session's user, killed when this test dies."""
        wrapper = [shutil.which("setpriv") or "setpriv", "--pdeathsig", "KILL"]
        if self.user is not None:
            uid, gid = self.user
            wrapper += ["--reuid", str(uid), "--regid", str(gid), "--clear-groups"]
        return wrapper + ["--"] + argv

    def start(self):
        self.own()
        log = open(self.path("sway.log"), "wb")
        self.sway = subprocess.Popen(
            self.command([self.tools["sway"], "-c", self.path("sway.config")]),
            env=self.env(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                         WLR_RENDERER="pixman"),
            cwd=self.path("home"), stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self.sway.poll() is None:
            sockets = [s for s in glob.glob(os.path.join(self.runtime, "wayland-*"))
                       if not s.endswith(".lock")]
            ipcs = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            if sockets and ipcs:
                self.socket = os.path.basename(sockets[0])
                self.ipc = ipcs[0]
                if self.run(["swaymsg", "-t", "get_version"], check=False).returncode == 0:
                    return
            time.sleep(0.1)
        raise Failure("sway did not start:\n" + self.log("sway.log"))

    def run(self, argv, check=True, timeout=20):
        argv = [self.tools.get(argv[0], argv[0])] + argv[1:]
        done = subprocess.run(self.command(argv), env=self.env(), cwd=self.path("play"),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        if check and done.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(argv), done.stderr.decode(errors="replace")))
        return done

    def start_game(self, program):
        copy = self.path("kelvaro")  # the build tree may be closed to the session's user
        shutil.copy(program, copy)
        os.chmod(copy, 0o755)
        self.own()
        log = open(self.path("kelvaro.log"), "wb")
        # The records file goes to the current folder, one of the test's own.
        self.game = subprocess.Popen(
            self.command([copy]),
            env=self.env(QT_QPA_PLATFORM="wayland", QT_PLUGIN_PATH=self.plugins),
            cwd=self.path("play"), stdout=log, stderr=subprocess.STDOUT)

    def spawn(self, argv):
        """A program that runs while the test looks on."""
        argv = [self.tools.get(argv[0], argv[0])] + argv[1:]
        process = subprocess.Popen(self.command(argv), env=self.env(), cwd=self.path("play"),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.helpers.append(process)
        return process

    def log(self, name):
        try:
            with open(self.path(name), "rb") as log:
                return log.read()[-3000:].decode(errors="replace")
        except OSError:
            return ""

    def stop(self):
        for process in self.helpers + [self.game, self.sway]:
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(5)

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def views(tree):
    """Every window in sway's tree, each with its workspace, in stacking order."""
    found = []

    def walk(node, workspace):
        if node.get("type") == "workspace":
            workspace = node.get("name")
        if node.get("shell") is not None:
            found.append(dict(node, workspace=workspace,
                              floating=node.get("type") == "floating_con"))
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child, workspace)

    walk(tree, None)
    return found


class Play:
    def __init__(self, session, shots):
        self.session = session
        self.shots = shots
        self.main = None  # sway's id of the game's main window

    def windows(self):
        done = self.session.run(["swaymsg", "-t", "get_tree", "-r"])
        return [v for v in views(json.loads(done.stdout)) if v.get("app_id") == "kelvaro"]

    def wait(self, what, test, seconds=STEP_WAIT):
        """The game's windows once test finds what it looks for in them."""
        deadline = time.monotonic() + seconds
        while True:
            if self.session.game.poll() is not None:
                raise Failure("the game ended while waiting for %s:\n%s"
                              % (what, self.session.log("kelvaro.log")))
            windows = self.windows()
            found = test(windows)
            if found:
                return found
            if time.monotonic() > deadline:
                raise Failure("waited %d s in vain for %s; the game's windows: %s"
                              % (seconds, what, [(w["name"], w["visible"]) for w in windows]))
            time.sleep(0.2)

    def main_window(self, windows):
        return next((w for w in windows if w["id"] == self.main), None)

    def named(self, name):
        return lambda windows: next(
            (w for w in windows if w["name"] == name and w["visible"]), None)

    def caption(self):
        window = self.main_window(self.windows())
        if window is None:
            raise Failure("the game's main window is gone")
        return window["name"]

    def seconds(self):
        match = CLOCK.match(self.caption())
        return int(match.group(1)) if match else None

    def keys(self, *keys):
        """One wtype for a sequence, started with a pause: the game's keyboard is made anew for
        each virtual keyboard, and a key sent before that is lost."""
        argv = ["wtype", "-s", "1000"]
        for key in keys:
            argv += key.split() + ["-s", "150"]
        self.session.run(argv)

    def shot(self, name):
        taken = self.session.path(name)
        self.session.run(["grim", taken])
        if self.shots:
            shutil.copy(taken, os.path.join(self.shots, name))
            print("screenshot:", os.path.join(self.shots, name))

    def drawn(self, rect):
        """Whether the window in rect is painted: more than a handful of colours."""
        taken = self.session.path("window.ppm")
        self.session.run(["grim", "-t", "ppm", "-g", "%d,%d %dx%d" % (
            rect["x"], rect["y"], rect["width"], rect["height"]), taken])
        with open(taken, "rb") as ppm:
            data = ppm.read()
        # P6, width, height, largest value, one white space, then three bytes a pixel.
        header = re.match(rb"P6\s+\d+\s+\d+\s+255\s", data)
        if header is None:
            raise Failure("grim wrote no 8-bit PPM")
        pixels = data[header.end():]
        colours = {pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3)}
        return len(colours) >= 8

    def over_the_game(self, name):
        """A window of the game opened over the main window: floating, on top, with the keys."""
        window = self.wait('a window "%s"' % name, self.named(name))
        windows = self.windows()
        main = self.main_window(windows)
        order = [w["id"] for w in windows if w["floating"] and w["workspace"] == main["workspace"]]
        if not window["floating"] or window["workspace"] != main["workspace"]:
            raise Failure('"%s" is not a floating window on the game\'s workspace' % name)
        if order.index(window["id"]) < order.index(main["id"]):
            raise Failure('"%s" opened under the game' % name)
        self.wait('"%s" with the keyboard' % name,
                  lambda ws: any(w["id"] == window["id"] and w["focused"] for w in ws))
        return window

    def focus_game(self):
        """The keyboard back to the main window, as a click on it would bring it."""
        self.session.run(["swaymsg", "[con_id=%d] focus" % self.main])
        self.wait("the keyboard back in the game",
                  lambda ws: (self.main_window(ws) or {}).get("focused"))

    def clock_runs_past(self, seconds, what):
        return self.wait("the clock past %d s %s" % (seconds, what),
                         lambda ws: (lambda n: n is not None and n > seconds)(self.seconds()))

    def play(self):
        main = self.wait('the game\'s window "Kelvaro"', self.named("Kelvaro"), START_WAIT)
        self.main = main["id"]
        if main["shell"] != "xdg_shell":
            raise Failure("the game's window is not native: shell %s" % main["shell"])
        print("the game's window:", main["rect"], "app_id", main["app_id"])
        self.shot("wayland_start.png")
        self.wait("the game's window drawn",
                  lambda ws: self.drawn(self.main_window(ws)["rect"]))

        self.keys("-k F1")
        self.over_the_game("Правила игры")
        self.keys("-k Escape")
        self.wait("the rules closed by Esc",
                  lambda ws: not any(w["name"] == "Правила игры" for w in ws))

        self.keys("-k space")  # the cursor's first cell; a first opening finds no mine
        self.clock_runs_past(1, "after the first opening")
        self.keys("-M alt -k r -m alt")
        self.over_the_game("Лучшие игроки")
        self.focus_game()
        self.shot("wayland_playing.png")

        # Esc and the next key come from one virtual keyboard. Each wtype brings a keyboard of its
        # own and takes it away when it ends, and Qt counts the window inactive while no keyboard
        # is there: with a single one, the window stays active throughout, and what brings the
        # player back is the key.
        typing = self.session.spawn(["wtype", "-s", "1000", "-k", "Escape", "-s", str(KEY_GAP_MS),
                                     "-k", "Right", "-s", str(KEPT_MS)])
        started = time.monotonic()
        self.wait("the best players window off the screen with the game's Esc",
                  lambda ws: not any(w["name"] == "Лучшие игроки" and w["visible"] for w in ws))
        paused = self.seconds()
        time.sleep(STILL)
        still = self.seconds()
        if time.monotonic() - started > (1000 + KEY_GAP_MS) / 1000 - 0.5:
            raise Failure("the machine is too slow: the key after Esc may have come before the "
                          "clock was read")
        self.shot("wayland_paused.png")
        if paused is None or still != paused:
            raise Failure("the clock ran on after Esc: %s, then %s" % (paused, still))
        print("paused at", paused, "s")

        self.clock_runs_past(still, "after the key that follows Esc")
        if typing.poll() is not None:
            raise Failure("the clock ran on only once the virtual keyboard had gone")
        typing.wait(STEP_WAIT)
        self.wait("the best players window back", self.named("Лучшие игроки"))
        self.shot("wayland_resumed.png")
        print("resumed:", self.caption())

        self.focus_game()
        self.keys("-M alt -k x -m alt")
        try:
            status = self.session.game.wait(STEP_WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("Alt+X did not end the game")
        if status != 0:
            raise Failure("the game ended with status %d:\n%s"
                          % (status, self.session.log("kelvaro.log")))


def has_wayland_platform(plugins):
    return bool(glob.glob(os.path.join(plugins, "platforms", "libqwayland-*.so")))


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    program, plugins, shots = sys.argv[1:]
    tools = {name: shutil.which(name) for name in TOOLS}
    missing = ["%s (package %s)" % (name, TOOLS[name]) for name in TOOLS if not tools[name]]
    if shutil.which("setpriv") is None:
        missing.append("setpriv (package util-linux)")
    if not has_wayland_platform(plugins):
        missing.append("Qt's wayland platform in %s (package qt6-wayland)" % plugins)
    if missing:
        print("skipped, missing:", ", ".join(missing))
        return SKIP
    if os.getuid() == 0:
        try:
            pwd.getpwnam("nobody")
        except KeyError:
            print("skipped: sway will not run as root, and there is no user nobody")
            return SKIP

    session = Session(tools, plugins)
    # A stop from CTest's timeout still ends the session.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        session.start()
        session.start_game(program)
        Play(session, shots).play()
    except (Failure, subprocess.TimeoutExpired) as failure:
        print("FAILED:", failure)
        print("--- sway.log:\n" + session.log("sway.log"))
        print("--- kelvaro.log:\n" + session.log("kelvaro.log"))
        return 1
    finally:
        session.stop()
        session.remove()
    print("The game runs natively on Wayland, and Esc pauses it until the next key.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
