# What the compositor tests share: a session's folder, programs, waits, screenshots and needs.
"""The pieces of a test session that sway_play.py, mutter_play.py, kwin_play.py and
orca_wayland.py have in common: a folder of the session's own (runtime, home, config...), a clean
environment with the sanitizers' settings passed through, programs started so that they die with
the test and logged to files of their own, waits with a deadline that watch the programs they
depend on, the programs stopped at the end, screenshots written as PNG files and read back, the
tests' input tools driven line by line, and what a test needs of the machine, told when it is
missing (77).

Each test keeps its own compositor's ways in a Session of its own, made from the one here."""

import glob
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77
X11_SOCKETS = "/tmp/.X11-unix"  # where the X displays' sockets lie
ANSWER_WAIT = 15  # s for an input tool's answer to a line of steps, besides the steps' waits
FOLDERS = ("runtime", "home", "config", "cache", "data", "play")
SANITIZERS = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
LOG_TAIL = 3000  # the characters of a log's end told with a failure
FAKE_INPUT_MISSING = ("the test's fake_input, built where libwayland-dev and "
                      "plasma-wayland-protocols are installed")


class Failure(Exception):
    pass


class Session:
    """Programs in a folder of their own, each logged to NAME.log there, killed should the test
    die and stopped, the last started first, when it ends. The compositor, once started, is
    watched by every wait."""

    poll_every = 0.1  # s between two looks of a wait
    run_wait = 20  # s for a program that runs to its end

    def __init__(self, prefix=None, folder=None, tools=None, plugins=None, shots=None,
                 folders=FOLDERS, home="home"):
        """A new folder named after prefix, or the folder given; the folders in it; home, one of
        them, or the folder itself where it is None. tools has each program's path by its name,
        plugins is Qt's plugins folder, and shots the folder that the screenshots are copied to,
        if any."""
        self.folder = folder or tempfile.mkdtemp(prefix=prefix)
        self.tools = tools or {}
        self.plugins = plugins
        self.shots = shots
        for name in folders:
            os.mkdir(self.path(name), 0o700)
        self.home = self.path(home) if home else self.folder
        self.runtime = self.path("runtime")
        self.cwd = self.path("play") if "play" in folders else self.home  # the records file's
        self.variables = {}  # the session's own environment, as it comes up
        self.programs = []  # (process, name), in the order they started
        self.compositor = None
        self.game = None  # once it is started, by the name "kelvaro"
        self.bus = None  # the address of the session bus, once there is one

    def path(self, name):
        return os.path.join(self.folder, name)

    def tool(self, name):
        """A program's path by its name, from tools or PATH; a path as it is."""
        return self.tools.get(name) or shutil.which(name) or name

    def env(self, **extra):
        """Nothing of the developer's desktop; the sanitizers' settings pass through."""
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_CACHE_HOME": self.path("cache"),
            "XDG_DATA_HOME": self.path("data"),
            "LANG": "C.UTF-8",
        }
        env.update((name, os.environ[name]) for name in SANITIZERS if name in os.environ)
        env.update(self.variables)
        env.update(extra)
        return env

    def command(self, argv, *options):
        """argv by a name of tools or a path, killed when this test dies; options go to setpriv,
        which is left out where it is missing and there are none."""
        argv = [self.tool(argv[0])] + list(argv[1:])
        setpriv = shutil.which("setpriv")
        if setpriv is None and not options:
            return argv
        return [setpriv or "setpriv", "--pdeathsig", "KILL"] + list(options) + ["--"] + argv

    def spawn(self, name, argv, env=None, cwd=None, stdin=None, stdout=None):
        """A program of the session, its output (what it does not write to a pipe) in NAME.log;
        env and cwd are the session's where not given."""
        log = open(self.path(name + ".log"), "wb")
        try:
            process = subprocess.Popen(self.command(argv), env=env or self.env(),
                                       cwd=cwd or self.cwd, stdin=stdin,
                                       stdout=log if stdout is None else stdout, stderr=log)
        finally:
            log.close()  # the program has its own copy
        self.programs.append((process, name))
        return process

    def run(self, argv, check=True, timeout=None):
        """A program run to its end, its output kept; a failure where it fails and check holds."""
        done = subprocess.run(self.command(argv), env=self.env(), cwd=self.cwd,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout or self.run_wait)
        if check and done.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(argv), done.stderr.decode(errors="replace")))
        return done

    def name(self, process):
        return next((name for known, name in self.programs if known is process), "a program")

    def log(self, name, noise=None, tail=LOG_TAIL):
        """The end of NAME.log, its last tail characters (all of it where tail is None), the
        lines that noise matches left out."""
        try:
            with open(self.path(name + ".log"), "rb") as log:
                text = log.read().decode(errors="replace")
        except OSError:
            return ""
        if noise is not None:
            text = "\n".join(line for line in text.splitlines() if not noise.match(line))
        return text[-tail:] if tail else text

    def until(self, what, probe, seconds, seen=lambda: "", needs=(), ignore=()):
        """What probe finds, once it finds something, within seconds: the compositor and every
        program in needs are to run on meanwhile. seen tells what was there instead; errors of
        the kinds in ignore, raised by probe, count as nothing found."""
        deadline = time.monotonic() + seconds
        while True:
            for process in [self.compositor] + list(needs):
                if process is not None and process.poll() is not None:
                    name = self.name(process)
                    raise Failure("%s ended with status %d while waiting for %s:\n%s"
                                  % (name, process.returncode, what, self.log(name)))
            try:
                found = probe()
            except ignore:
                found = None
            if found:
                return found
            if time.monotonic() > deadline:
                raise Failure("waited %d s in vain for %s%s" % (seconds, what, seen()))
            time.sleep(self.poll_every)

    def until_windows(self, what, windows, test, seconds, describe, needs=()):
        """What windows() lists, once test finds what it looks for in it, within seconds; a
        failure tells what describe makes of the last listing."""
        listed = []

        def probe():
            listed[:] = windows()
            return test(listed)

        try:
            return self.until(what, probe, seconds, needs=needs)
        except Failure as failure:
            raise Failure("%s; the game's windows: %s" % (failure, describe(listed)))

    def ended(self, how, seconds):
        """The game ended by how (a key, a menu item) within seconds, with status 0."""
        try:
            status = self.game.wait(seconds)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not end the game" % how)
        if status != 0:
            raise Failure("the game ended with status %d:\n%s" % (status, self.log("kelvaro")))

    def start_bus(self, seconds):
        """A session bus of the session's own; its address, in the programs' environment from
        then on."""
        daemon = self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--print-address=1",
                                     "--address=unix:path=" + self.path("runtime/bus")],
                            stdout=subprocess.PIPE)
        ready = select.select([daemon.stdout], [], [], seconds)[0]
        self.bus = daemon.stdout.readline().decode().strip() if ready else ""
        if not self.bus:
            raise Failure("the session bus did not start:\n" + self.log("dbus"))
        self.variables["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        return self.bus

    def start_kwin(self, socket, screen, *options, **env):
        """KWin headless (its virtual backend), serving socket, with a screen of that size. The
        installed KWin carries file capabilities, which a container may refuse; a copy without
        them runs."""
        kwin = self.path("kwin_wayland")
        shutil.copy(self.tool("kwin_wayland"), kwin)
        self.compositor = self.spawn(
            "kwin", [kwin, "--virtual", "--width", str(screen[0]), "--height", str(screen[1]),
                     "--socket", socket, "--no-lockscreen"] + list(options),
            env=self.env(KWIN_WAYLAND_NO_PERMISSION_CHECKS="1", **env), cwd=self.home)
        return self.compositor

    def keep(self, name, picture=None):
        """The screenshot name in the session's folder, written there from picture as a PNG file
        where one is given, copied to the shots folder where there is one once it reads back;
        its path."""
        taken = self.path(name)
        if picture is not None:
            picture.png(taken)
        read_png(taken)
        if self.shots:
            shutil.copy(taken, os.path.join(self.shots, name))
            print("screenshot:", os.path.join(self.shots, name))
        return taken

    def stop(self, seconds=5, together=False):
        """Every program still running asked to end, the last started first, and killed when it
        has not ended within seconds: one after the other, or, together, all asked at once and
        given seconds in all."""
        running = [process for process, _ in reversed(self.programs) if process.poll() is None]
        if not together:
            for process in running:
                end(process, seconds)
            return
        for process in running:
            process.terminate()
        deadline = time.monotonic() + seconds
        for process in running:
            reap(process, deadline - time.monotonic())

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def x_sockets_folder():
    """/tmp/.X11-unix as the system makes it at boot and an X server makes it when it is
    missing: everyone's, with its sticky bit, which KWin's XWayland insists on. Made whole at
    once, so that no other test meets it half made."""
    mask = os.umask(0)
    try:
        os.mkdir(X11_SOCKETS, 0o1777)
    except FileExistsError:
        pass
    finally:
        os.umask(mask)


def end(process, seconds):
    """process asked to end, and killed where it has not ended within seconds."""
    process.terminate()
    reap(process, seconds)


def reap(process, seconds):
    """process, once it has ended, killed where it has not within seconds."""
    try:
        process.wait(max(0.1, seconds))
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(5)


def play_session(session, play, logs, passed):
    """Runs play(), the session stopped and removed after it however it ends, even stopped by
    CTest's timeout; 0 with passed told, or 1 with the failure and the ends of the logs named in
    logs (names, or names and the noise to leave out of them)."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        play()
    except (Failure, subprocess.TimeoutExpired) as failure:
        print("FAILED:", failure)
        for name, noise in ((n, None) if isinstance(n, str) else n for n in logs):
            print("--- %s.log:\n%s" % (name, session.log(name, noise)))
        return 1
    finally:
        session.stop()
        session.remove()
    print(passed)
    return 0


class StepTool:
    """One of the tests' input tools (virtual_pointer, fake_input), made before the game starts
    so that the game finds its devices on the seat from its first moment, and kept for the
    whole session, as a real keyboard or mouse would be: steps go to it a line at a time, and it
    answers each line once the compositor has handled it."""

    def __init__(self, session, name, argv, what, env=None):
        self.session, self.name, self.what = session, name, what
        self.process = session.spawn(name, argv, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)
        self.do("wait 0")

    def do(self, steps):
        waits = [int(n) for n in re.findall(r"\bwait (\d+)", steps)]
        try:
            self.process.stdin.write((steps + "\n").encode())
            self.process.stdin.flush()
        except BrokenPipeError:
            pass
        ready = select.select([self.process.stdout], [], [], ANSWER_WAIT + sum(waits) / 1000)[0]
        answer = self.process.stdout.readline() if ready else b""
        if answer != b"ok\n":
            raise Failure("%s did not take \"%s\":\n%s"
                          % (self.what, steps, self.session.log(self.name)))

    def close(self):
        """The tool ended by the end of its input, as it should end."""
        self.process.stdin.close()
        if self.process.wait(ANSWER_WAIT) != 0:
            raise Failure("%s ended with status %d:\n%s"
                          % (self.what, self.process.returncode, self.session.log(self.name)))


class Picture:
    """Pixels of a rectangle of the screen, three bytes (red, green, blue) a pixel, row after
    row, addressed in the screen's coordinates."""

    def __init__(self, pixels, width, height, x=0, y=0):
        if len(pixels) < 3 * width * height:
            raise Failure("%d bytes are no %d x %d picture" % (len(pixels), width, height))
        self.pixels = pixels
        self.width, self.height = width, height
        self.x, self.y = x, y

    def pixel(self, x, y):
        at = 3 * ((y - self.y) * self.width + (x - self.x))
        return self.pixels[at:at + 3]

    def dark(self, x, y, below):
        """Whether the pixel is darker than below in every channel."""
        return max(self.pixel(x, y)) < below

    def part(self, x, y, width, height):
        """The pixels of a rectangle inside the picture, row after row."""
        return b"".join(self.pixels[3 * ((row - self.y) * self.width + x - self.x):
                                    3 * ((row - self.y) * self.width + x - self.x + width)]
                        for row in range(y, y + height))

    def png(self, path):
        rows = b"".join(b"\0" + self.pixels[3 * self.width * y:3 * self.width * (y + 1)]
                        for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        with open(path, "wb") as png:
            png.write(PNG_SIGNATURE +
                      chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0,
                                                 0)) +
                      chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def read_png(path):
    """The width and height of a PNG file, once each of its chunks reads back whole and its
    pixels unpack to that size; a failure where they do not."""
    with open(path, "rb") as png:
        data = png.read()
    if not data.startswith(PNG_SIGNATURE):
        raise Failure("the screenshot %s is no PNG file" % path)
    chunks, at = [], len(PNG_SIGNATURE)
    while at + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc = data[at + 8 + length:at + 12 + length]
        if len(body) != length or len(crc) != 4 or \
                struct.unpack(">I", crc)[0] != zlib.crc32(kind + body) & 0xFFFFFFFF:
            raise Failure("the screenshot %s has a broken %s chunk" % (path, kind.decode(
                errors="replace")))
        chunks.append((kind, body))
        at += 12 + length
    if not chunks or chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND" or at != len(data):
        raise Failure("the screenshot %s is cut short or out of order" % path)
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    try:
        pixels = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    except zlib.error as error:
        raise Failure("the pixels of the screenshot %s do not unpack: %s" % (path, error))
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour)
    if depth == 8 and interlace == 0 and channels and \
            len(pixels) != height * (1 + width * channels):
        raise Failure("the screenshot %s unpacks to %d bytes, not %d x %d pixels"
                      % (path, len(pixels), width, height))
    return width, height


def runs(values, gap):
    """The runs of sorted numbers that lie at most gap apart, as (first, last)."""
    found = []
    for value in values:
        if found and value - found[-1][1] <= gap:
            found[-1][1] = value
        else:
            found.append([value, value])
    return [tuple(run) for run in found]


class Needs:
    """What a test needs of the machine: its programs, found on PATH, and what is missing."""

    def __init__(self, packages):
        """packages has the Debian package that brings each program, by the program's name."""
        self.tools = {name: shutil.which(name) for name in packages}
        self.missing = ["%s (package %s)" % (name, package) for name, package in packages.items()
                        if not self.tools[name]]

    def program(self, path, what):
        """A program by its path, what it is told as where it is missing."""
        if not (path and os.access(path, os.X_OK)):
            self.missing.append(what)

    def module(self, name, what):
        """A Python module."""
        try:
            __import__(name)
        except ImportError:
            self.missing.append(what)

    def wayland_platform(self, plugins):
        """Qt's wayland platform among the plugins."""
        if not glob.glob(os.path.join(plugins, "platforms", "libqwayland-*.so")):
            self.missing.append("Qt's wayland platform in %s (package qt6-wayland)" % plugins)

    def skipped(self):
        print("skipped, missing:", ", ".join(self.missing))
        return SKIP
