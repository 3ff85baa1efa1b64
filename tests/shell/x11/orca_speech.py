#!/usr/bin/env python3
"""What the Orca screen reader speaks of the game, played by real keys.

Starts a D-Bus session with the accessibility bus, Xvfb with openbox, speech-dispatcher with
espeak-ng into a null sound device, Orca with a debug file, and the game. It plays a novice game
by real key presses (xdotool) and reads what Orca spoke from its debug file (lines
"SPEECH OUTPUT: '...'"): Space on a closed cell speaks its new name, a mark key speaks the mark,
a keypad Enter ("where am I") right after a move opens nothing, and a loss speaks the result.
Which cells are closed is read through AT-SPI, as the screen reader reads it.

Usage: orca_speech.py PROGRAM [LOG]. With LOG, every line Orca spoke is copied there. Exits 0
when all was heard as it should be, 1 when not, and 77 when a tool it needs is missing or
another Orca still runs. Two runs of this test at once take turns (a lock file of the user's).
"""

import fcntl
import os
import re
import shutil
import subprocess
import sys
import time

import atspi_walk

LAUNCHER = atspi_walk.LAUNCHER
ESPEAK_MODULE = "/usr/lib/speech-dispatcher-modules/sd_espeak-ng"
IN_SESSION = "KELVARO_ORCA_SESSION"
SESSION_SECONDS = 110
# One Orca runs for a user: two runs of this test at once (two builds' suites) take turns.
LOCK_FILE = "/tmp/kelvaro-orca-test-%d.lock" % os.getuid()
LOCK_SECONDS = 45  # another run holds it for 25-45 seconds
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(?:\{.*\})?\s*$")

# speech-dispatcher, told to speak through espeak-ng to ALSA's default device, which the
# session's ~/.asoundrc makes a null one: without a working sound output it would block Orca at
# its first words.
SPEECHD_CONF = """AudioOutputMethod "alsa"
AudioALSADevice "default"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
"""
ASOUNDRC = "pcm.!default { type null }\n"
# Orca's debug file is block-buffered: a killed Orca would lose its last lines.
CUSTOMIZATIONS = """import orca.debug
if orca.debug.debugFile:
    orca.debug.debugFile.reconfigure(line_buffering=True)
"""


def missing_tools():
    missing = atspi_walk.missing_tools()
    missing += [tool for tool in ("orca", "speech-dispatcher", "gsettings", "pgrep")
                if shutil.which(tool) is None]
    if not os.access(ESPEAK_MODULE, os.X_OK):
        missing.append(ESPEAK_MODULE + " (speech-dispatcher-espeak-ng)")
    return missing


class Session(atspi_walk.Session):
    """The accessibility session, with speech and Orca started before the game."""

    def __init__(self, program):
        super().__init__(os.path.abspath(program))
        for name in ("SPEECHD_ADDRESS", "LANGUAGE"):
            self.env.pop(name, None)
        self.env.update(XDG_DATA_HOME=os.path.join(self.home, "data"),
                        GSETTINGS_BACKEND="memory", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.debug_file = os.path.join(self.home, "orca-debug.out")
        self.read_to = 0  # the bytes of the debug file already looked at
        self.spoken = []

    def start(self, argv, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        return super().start(argv, **kwargs)

    def start_speech(self):
        # The bus tells that a screen reader runs, as a desktop that starts Orca does.
        self.start([LAUNCHER, "--launch-immediately", "--screen-reader=1"])
        subprocess.run(["gsettings", "set", "org.gnome.desktop.interface",
                        "toolkit-accessibility", "true"], env=self.env, check=False,
                       timeout=20)
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(ASOUNDRC)
        conf = os.path.join(self.home, "speechd")
        os.makedirs(os.path.join(conf, "modules"))
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF)
        shutil.copy("/etc/speech-dispatcher/modules/espeak-ng.conf",
                    os.path.join(conf, "modules"))
        self.start(["speech-dispatcher", "--run-single", "--timeout", "0", "-C", conf])

    def start_orca(self):
        """Starts Orca once no other Orca of this user runs (Orca allows one, and the user's own
        screen reader is never replaced); None when one still runs after a while."""
        def alone():
            return subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                                  stdout=subprocess.DEVNULL).returncode == 1
        if not atspi_walk.wait_for("no other Orca of this user", alone, 10):
            return None
        prefs = os.path.join(self.home, "orca")
        os.makedirs(prefs)
        with open(os.path.join(prefs, "orca-customizations.py"), "w") as f:
            f.write(CUSTOMIZATIONS)
        self.start(["orca", "-u", prefs, "--debug-file", self.debug_file])
        return self.heard("Orca's first words", lambda line: "Screen reader on" in line, 60)

    def start_game(self):
        self.env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        QT_ACCESSIBILITY="1")
        return self.start([self.program])

    def new_lines(self):
        """The lines Orca spoke since the last call."""
        try:
            with open(self.debug_file, "rb") as f:
                f.seek(self.read_to)
                data = f.read()
        except OSError:
            return []
        end = data.rfind(b"\n") + 1
        self.read_to += end
        lines = []
        for raw in data[:end].decode("utf-8", "replace").splitlines():
            match = SPOKEN.search(raw)
            if match:
                lines.append(match.group(1))
        self.spoken.extend(lines)
        return lines

    def heard(self, what, test, seconds):
        """Waits for a line that passes test among the lines spoken from now on."""
        found = []

        def check():
            for line in self.new_lines():
                if test(line):
                    found.append(line)
            return found

        return atspi_walk.wait_for(what, check, seconds) and found[0]

    def quiet(self, seconds=0.4, longest=6):
        """Waits until Orca has spoken nothing new for a while; the lines spoken meanwhile."""
        lines = []
        deadline = time.monotonic() + longest
        last = time.monotonic()
        while time.monotonic() < deadline and time.monotonic() - last < seconds:
            more = self.new_lines()
            if more:
                lines.extend(more)
                last = time.monotonic()
            time.sleep(0.05)
        return lines

    def press(self, key, answer=None, seconds=15):
        """Presses a key and waits for Orca's answer, the first line that passes answer (by
        default any but the echo of a key's name, which ends in a space), and then for silence.
        Every line spoken after the key; nothing when there was no answer."""
        self.new_lines()  # what was spoken before the key is no answer to it
        mark = len(self.spoken)
        self.key(key)
        test = answer or (lambda line: not line.endswith(" "))

        def answered():
            self.new_lines()
            return any(test(line) for line in self.spoken[mark:])

        if not atspi_walk.wait_for("the answer to " + key, answered, seconds):
            return []
        self.quiet(0.5)
        return self.spoken[mark:]


class Field:
    """The field as the screen reader finds it through AT-SPI, and the keyboard's cursor."""

    def __init__(self, session, table):
        self.session = session
        self.table = table
        grid = table.queryTable()
        self.columns, self.rows = grid.nColumns, grid.nRows
        self.x, self.y = 0, 0  # where the cursor is, 0-based

    def name(self, x, y):
        return self.table.queryTable().getAccessibleAt(y, x).name

    def closed(self):
        cells = []
        grid = self.table.queryTable()
        for y in range(self.rows):
            for x in range(self.columns):
                if grid.getAccessibleAt(y, x).name == "закрыта":
                    cells.append((x, y))
        return cells

    def go(self, x, y):
        """Moves the cursor by arrows, waiting for Orca to read each new cell."""
        while (self.x, self.y) != (x, y):
            if self.x != x:
                step = "Right" if x > self.x else "Left"
                self.x += 1 if x > self.x else -1
            else:
                step = "Down" if y > self.y else "Up"
                self.y += 1 if y > self.y else -1
            self.session.press(step)


def take_turn():
    """The lock of this user's Orca tests, held until this process ends; None when another run
    still holds it after a while."""
    lock = open(LOCK_FILE, "a")
    def taken():
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            return False
    if not atspi_walk.wait_for("the other run of this test", taken, LOCK_SECONDS):
        lock.close()
        return None
    return lock


def in_session(program, log):
    turn = take_turn()
    if turn is None:
        print("skipped: another run of this test still speaks")
        return atspi_walk.SKIP
    session = Session(program)
    failures = []
    try:
        if not session.start_display():
            print("no X server with a window manager")
            return 1
        session.start_speech()
        started = session.start_orca()
        if started is None:
            print("skipped: another Orca runs for this user")
            return atspi_walk.SKIP
        if not started:
            print("Orca did not start speaking")
            return 1
        game = session.start_game()
        app = atspi_walk.game_on_bus(session, 40)
        import pyatspi

        found = app and atspi_walk.wait_for(
            "the field", lambda: atspi_walk.find(app, pyatspi.ROLE_TABLE, "Минное поле"), 15)
        if not found or game.poll() is not None:
            print("the game did not show itself to AT-SPI")
            return 1
        field = Field(session, found)
        subprocess.run(["xdotool", "search", "--sync", "--name", "^Kelvaro$", "windowactivate",
                        "--sync"], env=session.env, check=False, timeout=20)
        if not session.heard("the field read by Orca", lambda line: "Минное поле" in line, 30):
            failures.append("Orca did not read the field when the game took the focus")
        session.quiet(1.0, 10)

        # The keypad's Enter asks Orca where the focus is; pressed right after a move, while
        # Orca is still busy with it, it must not reach the game.
        session.new_lines()
        session.key("Right", "KP_Enter")
        field.x = 1
        lines = session.quiet(1.0, 10)
        session.press("Left")
        lines += session.press("Right")
        print("after a keypad Enter: %s" % lines, flush=True)
        if field.name(1, 0) != "закрыта" or any("открыта" in line for line in lines):
            failures.append("a keypad Enter right after a move opened the cell")

        # Space opens the closed cell, and its new name is spoken at once.
        spoken = session.press("space", lambda line: "открыта" in line)
        print("Space spoke: %s" % spoken, flush=True)
        if not spoken:
            failures.append("Space on a closed cell did not speak its new name")

        # A mark key speaks the mark.
        closed = field.closed()
        if not closed:
            failures.append("no closed cell left after the first opening")
        else:
            field.go(*closed[0])
            spoken = session.press("2", lambda line: "мина средних размеров" in line)
            print("2 spoke: %s" % spoken, flush=True)
            if not spoken:
                failures.append("a mark key did not speak the mark")

        # Opening the closed cells one by one meets a mine sooner or later.
        lost = None
        for _ in range(field.columns * field.rows):
            closed = field.closed()
            if not closed:
                break
            field.go(*min(closed, key=lambda c: abs(c[0] - field.x) + abs(c[1] - field.y)))
            spoken = session.press("space", lambda line: "открыта" in line or "мина" in line)
            if not spoken:
                break
            if any("взорвавшаяся мина" in line for line in spoken):
                lost = [line for line in spoken if "ВЫ ПРОИГРАЛИ" in line] or session.heard(
                    "the result", lambda line: "ВЫ ПРОИГРАЛИ" in line, 15)
                break
        print("the loss spoke: %s" % lost, flush=True)
        if not lost:
            failures.append("a loss did not speak \"ВЫ ПРОИГРАЛИ\"")
    finally:
        session.new_lines()
        if log:
            with open(log, "w", encoding="utf-8") as f:
                f.write("\n".join(session.spoken) + "\n")
            if os.path.exists(session.debug_file):
                shutil.copy(session.debug_file, log + ".debug")
        session.stop()
        turn.close()  # the next run's Orca may start
    for failure in failures:
        print("FAILED: " + failure)
    print("passed" if not failures else "failed", flush=True)
    return 1 if failures else 0


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    log = sys.argv[2] if len(sys.argv) == 3 else None
    if os.environ.get(IN_SESSION) == "1":
        return in_session(sys.argv[1], log)
    return atspi_walk.run_in_session(__file__, IN_SESSION, missing_tools(), SESSION_SECONDS)

if __name__ == "__main__":
    sys.exit(main())
