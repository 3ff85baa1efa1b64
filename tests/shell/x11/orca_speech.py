#!/usr/bin/env python3
"""What the Orca screen reader speaks of the game, played by real keys.

Starts a D-Bus session with the accessibility bus, Xvfb with openbox, speech-dispatcher with
espeak-ng into a null sound device, Orca with a debug file, and the game. It plays a novice game
by real key presses (xdotool) and reads what Orca spoke from its debug file (lines
"SPEECH OUTPUT: '...'"), each key's answer being what Orca spoke for an event it handled after
the key: Space on a closed cell speaks its new name, a mark key speaks the mark and its counter,
a keypad Enter ("where am I") that reaches the game while Orca is held back opens nothing, and
a loss speaks the result. Which cells are closed is read through AT-SPI, as the screen reader
reads it.

Usage: orca_speech.py PROGRAM [LOG]. With LOG, every line Orca spoke is copied there. Exits 0
when all was heard as it should be, 1 when not, and 77 when a tool it needs is missing or
another Orca still runs. Two runs of this test at once take turns (a lock file of the user's).
"""

import fcntl
import os
import re
import shutil
import signal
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
# This test holds it for 25-45 seconds; a game won by ear (orca_by_ear.py) for up to seven
# minutes, and a run that waits longer than this fails: the turn is the lock's, never a skip's.
# Within one suite, CTest's lock of the Orca tests keeps them from waiting here at all.
LOCK_SECONDS = 45
# A line Orca spoke, with its voice after it: "'text'{...}" (Orca 43) or "'text' {...}" (Orca 48).
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)' ?(?:\{.*\})?\s*$")
# Where Orca begins and ends handling an event: "vvvvv PROCESS OBJECT EVENT object:... vvvvv"
# (Orca 43), "vvvvv START PRIORITY-3 OBJECT EVENT OBJECT:... (queue size: 8) vvvvv" (Orca 48);
# "^^^^^ PROCESS ...", "^^^^^ FINISHED ..." or "^^^^^ CONSUME ..." after it.
EVENT_STARTS = re.compile(r"^vvvvv (?:PROCESS|START(?: PRIORITY-\d+)?) (.*?)(?: \(queue size: \d+\))?"
                          r" vvvvv$")
EVENT_ENDS = re.compile(r"^\^\^\^\^\^ (?:PROCESS|FINISHED|CONSUME)\b")
# A cell's name as the field tells it, spoken with a full stop.
CELL = re.compile(r"^(закрыта(, помечена: (маленькая мина|мина средних размеров|большая мина))?"
                  r"|открыта, (пусто|\d+)(, причина проигрыша)?|взорвавшаяся мина"
                  r"|мина, помечена (не)?верно|ошибочная пометка"
                  r"|маленькая мина|мина средних размеров|большая мина)\.$")
COLUMNS = 8  # of the novice field
ANSWER_SECONDS = 20  # Orca's answer to a key, on a busy machine
IDLE_SECONDS = 10  # listened to with the clock running and no key pressed

# speech-dispatcher, told to speak through espeak-ng to ALSA's default device, which the
# session's ~/.asoundrc makes a null one: without a working sound output it would block Orca at
# its first words.
SPEECHD_CONF = """AudioOutputMethod "alsa"
AudioALSADevice "default"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
"""
ASOUNDRC = "pcm.!default { type null }\n"
# Orca's debug file is block-buffered: a killed Orca would lose its last lines. Its finest
# levels cost Orca time on every event; what it spoke and where each event's handling begins and
# ends are written at the level of information.
CUSTOMIZATIONS = """import orca.debug
if orca.debug.debugFile:
    orca.debug.debugFile.reconfigure(line_buffering=True)
orca.debug.debugLevel = orca.debug.LEVEL_INFO
orca.debug.eventDebugLevel = orca.debug.LEVEL_INFO
"""


def missing_tools():
    missing = atspi_walk.missing_tools()
    missing += [tool for tool in ("orca", "speech-dispatcher", "gsettings", "pgrep")
                if shutil.which(tool) is None]
    if not os.access(ESPEAK_MODULE, os.X_OK):
        missing.append(ESPEAK_MODULE + " (speech-dispatcher-espeak-ng)")
    return missing


class Hearing:
    """What Orca spoke, read from its debug file (debug_file) by the events it handled, and the
    keys that make it speak: mixed into a session whose key(*names) presses keys named as
    xdotool names them, and type_text(text) types a text."""

    def spoken_lines(self):
        """Every line Orca spoke so far."""
        return [line for _, lines in self.events_after(0) for line in lines]

    def position(self):
        """Where Orca's debug file ends now: what is written after it is newer."""
        try:
            return os.path.getsize(self.debug_file)
        except OSError:
            return 0

    def lines_after(self, start):
        """The whole lines of Orca's debug file after the given position."""
        try:
            with open(self.debug_file, "rb") as f:
                f.seek(start)
                data = f.read()
        except OSError:
            return []
        return data[:data.rfind(b"\n") + 1].decode("utf-8", "replace").splitlines()

    def events_after(self, start):
        """What Orca spoke after the given position of its debug file, by the events it
        finished handling: (the event, [the lines spoken for it]). A line spoken outside any
        event is an event of its own."""
        events, name, lines = [], None, []
        for raw in self.lines_after(start):
            starts = EVENT_STARTS.match(raw)
            if starts:
                name, lines = starts.group(1).lower(), []
            elif EVENT_ENDS.match(raw) and name is not None:
                events.append((name, lines))
                name, lines = None, []
            else:
                match = SPOKEN.search(raw)
                if match and name is not None:
                    lines.append(match.group(1))
                elif match:
                    events.append(("", [match.group(1)]))
        return events

    def spoken_after(self, start):
        """Every line Orca spoke after the given position of its debug file, in the events it
        finished handling or not."""
        return [match.group(1) for match in map(SPOKEN.search, self.lines_after(start)) if match]

    def heard(self, what, test, seconds, start=None):
        """Waits for a line that passes test among the lines spoken after the position (by
        default: from now on); the line, or None after the given time."""
        start = self.position() if start is None else start
        found = []

        def check():
            found[:] = [line for _, lines in self.events_after(start) for line in lines
                        if test(line)]
            return found

        return atspi_walk.wait_for(what, check, seconds) and found[0]

    def answer(self, keys, test, seconds=ANSWER_SECONDS):
        """Presses the keys and waits until Orca has finished an event whose spoken lines pass
        test; those lines, or None after the given time. What was spoken before the keys is
        never taken for their answer."""
        start = self.position()
        self.key(*keys)
        return self.answer_after(start, " ".join(keys), test, seconds)

    def answer_after(self, start, what, test, seconds=ANSWER_SECONDS):
        found = []

        def check():
            for event, lines in self.events_after(start):
                if test(event, lines):
                    found.append(lines)
                    return True
            return False

        return found[0] if atspi_walk.wait_for("the answer to " + what, check, seconds) else None


class Session(atspi_walk.Session, Hearing):
    """The accessibility session, with speech and Orca started before the game."""

    def __init__(self, program):
        super().__init__(os.path.abspath(program))
        for name in ("SPEECHD_ADDRESS", "LANGUAGE"):
            self.env.pop(name, None)
        self.env.update(XDG_DATA_HOME=os.path.join(self.home, "data"),
                        GSETTINGS_BACKEND="memory", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.debug_file = os.path.join(self.home, "orca-debug.out")
        self.orca = None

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
        self.orca = self.start(["orca", "-u", prefs, "--debug-file", self.debug_file])
        return self.heard("Orca's first words", lambda line: "Screen reader on" in line, 60,
                          start=0)

    def type_text(self, text):
        self.xdotool("type", "--delay", "50", text)

    def start_game(self):
        self.env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        QT_ACCESSIBILITY="1")
        return self.start([self.program])

def cells_told(lines):
    """The cell names among the lines spoken, without their full stops."""
    return [line[:-1] for line in lines if CELL.match(line)]


def one_cell(event, lines):
    """A focused cell told: its name alone (with the news of a key that changed it)."""
    return "focus" in event and len(cells_told(lines)) == 1


def named_field(event, lines):
    """The field told with its name and size."""
    return "Минное поле." in lines and any("with 8 rows 8 columns" in line for line in lines)


def whole_row(event, lines):
    """The focus moved to another row: all its cells are read, from the left."""
    return "focus" in event and len(cells_told(lines)) == COLUMNS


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
        """Moves the cursor by arrows, waiting for Orca to read each new cell or row."""
        while (self.x, self.y) != (x, y):
            if self.x != x:
                step, told = ("Right" if x > self.x else "Left"), one_cell
                self.x += 1 if x > self.x else -1
            else:
                step, told = ("Down" if y > self.y else "Up"), whole_row
                self.y += 1 if y > self.y else -1
            if self.session.answer([step], told) is None:
                return False
        return True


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


def held_back(process):
    """Stops the process while the body runs, and lets it go on after."""
    class Stopped:
        def __enter__(self):
            os.kill(process.pid, signal.SIGSTOP)

        def __exit__(self, *error):
            os.kill(process.pid, signal.SIGCONT)
    return Stopped()


def run_with_game(program, log, play):
    """Starts the session, Orca and the game, and runs play(session, field, failures) once Orca
    has read the field; an exit status."""
    turn = take_turn()
    if turn is None:
        print("FAILED: another run of the Orca tests kept its turn for %d s" % LOCK_SECONDS)
        return 1
    session = Session(program)
    failures = []
    started = {}  # the game's process, and where Orca's debug file stood when it started
    try:
        if play_in(session, play, failures, started) == atspi_walk.SKIP:
            return atspi_walk.SKIP
    finally:
        if log:
            with open(log, "w", encoding="utf-8") as f:
                f.write("\n".join(session.spoken_lines()) + "\n")
            if os.path.exists(session.debug_file):
                shutil.copy(session.debug_file, log + ".debug")
        if failures:
            tell_failure(session, started.get("game"), started.get("start", 0))
        session.stop()
        turn.close()  # the next run's Orca may start
    for failure in failures:
        print("FAILED: " + failure)
    print("passed" if not failures else "failed", flush=True)
    return 1 if failures else 0


def play_in(session, play, failures, started):
    """The session's run up to its end, what went wrong in failures; SKIP where the user's own
    Orca runs."""
    if not session.start_display():
        failures.append("no X server with a window manager")
        return None
    session.start_speech()
    speaking = session.start_orca()
    if speaking is None:
        # The user's own screen reader, never replaced: a skip, which fails a CI run.
        print("skipped: another Orca runs for this user")
        return atspi_walk.SKIP
    if not speaking:
        failures.append("Orca did not start speaking")
        return None
    start = started["start"] = session.position()
    game = started["game"] = session.start_game()
    app = atspi_walk.game_on_bus(session, 40)
    import pyatspi

    found = app and atspi_walk.wait_for(
        "the field", lambda: atspi_walk.find(app, pyatspi.ROLE_TABLE, "Минное поле"), 15)
    if not found or game.poll() is not None:
        failures.append("the game did not show itself to AT-SPI")
        return None
    field = Field(session, found)
    # The window manager gives the new window the keyboard; make sure of it. Orca's reading of
    # the field tells when the focus is there.
    subprocess.run(["xdotool", "search", "--sync", "--name", "^Kelvaro$", "windowactivate"],
                   env=session.env, check=False, timeout=20)
    # The field is read when the game takes the focus: its name and size, then its first row.
    if not session.answer_after(start, "the field's name", named_field, 30):
        failures.append("Orca did not name the field when the game took the focus")
    elif not session.answer_after(start, "the field's first row", whole_row, 30):
        failures.append("Orca did not read the field's first row")
    else:
        play(session, field, failures)
    return None


# An event Orca handles, with its details and source: "OBJECT EVENT: window:activate (0, 0,
# [frame | Kelvaro])" (Orca 43), "EVENT MANAGER: Dequeued window:activate for [frame: 'Kelvaro'] in
# Kelvaro (Qt 6.8.2) (0, 0, Kelvaro) priority: 2, counter: 4" (Orca 48).
ORCA_EVENT = re.compile(r" - (?:OBJECT EVENT: (.*)|EVENT MANAGER: Dequeued (.*?) priority: .*)$")
# What Orca's debug file tells of its handling of an event beyond its speech: why it left one
# alone, and where its focus went.
ORCA_VERDICT = re.compile(r" - (SCRIPT: Skipping .*|INFO: .* is not active and showing.*|ERROR: .*"
                          r"|ORCA: Changing locusOfFocus .*|FOCUS MANAGER: Changing locus .*"
                          r"|EVENT MANAGER: (?:Ignoring|Not processing|Pruning event|FLOOD|DELUGE"
                          r"|\d+ events pruned|.* obsoleted by ).*)$")
# A line of the game's log that a reader asking after a cell made anew writes again and again.
GAME_LOG_NOISE = re.compile(r"qt\.accessibility\.atspi: Could not find accessible on path")


def orca_events(debug_file, start=0, count=80):
    """How Orca handled its last events after the position of its debug file: each event with
    its source, what Orca did of it, and what it spoke; the last count lines of that."""
    try:
        with open(debug_file, "rb") as f:
            f.seek(start)
            lines = f.read().decode("utf-8", "replace").splitlines()
    except OSError:
        lines = []
    told = []
    for line in lines:
        event = ORCA_EVENT.search(line)
        verdict = ORCA_VERDICT.search(line)
        spoken = SPOKEN.search(line)
        if event:
            told.append("event " + (event.group(1) or event.group(2)))
        elif verdict and (not told or told[-1] != "  " + verdict.group(1)):
            told.append("  " + verdict.group(1))
        elif spoken:
            told.append("  spoke " + spoken.group(1))
    return "\n".join(told[-count:])


def without_noise(log):
    """The log without the lines of GAME_LOG_NOISE, and how many were left out."""
    kept = [line for line in log.splitlines() if not GAME_LOG_NOISE.search(line)]
    left_out = len(log.splitlines()) - len(kept)
    return "\n".join(kept) + ("\n(%d lines of a reader asking after a cell made anew left out)"
                               % left_out if left_out else "")


def tell_failure(session, game, start):
    """What a failed run leaves to be read: whether the game still runs, the end of what it
    wrote, and how Orca handled the game's last events."""
    if game is not None:
        status = game.poll()
        print("the game %s" % ("still runs" if status is None else
                               "ended with status %d" % status))
        print("--- the game's log:\n" +
              without_noise(session.log(os.path.basename(session.program), tail=100000))[-3000:])
    print("--- Orca's last events after the game started:\n" +
          orca_events(session.debug_file, start), flush=True)


def every_move(session, field, failures):
    """A keypad Enter, an opening, a mark and a loss, each heard as it should be."""
    # The keypad's Enter asks Orca where the focus is. Orca held back, the toolkit stops waiting
    # for its verdict on the key (a tenth of a second) and hands the key to the game, whose own
    # filter must keep it out of the field.
    if session.answer(["Right"], one_cell) is None:
        failures.append("Orca did not read the cell after a move")
        return
    field.x = 1
    start = session.position()
    with held_back(session.orca):
        session.key("KP_Enter")
        time.sleep(1.5)
    # Orca, back, tells where the focus is; then the cell is left and met again.
    session.answer_after(start, "the keypad Enter", lambda event, lines: any(
        re.search(r"row \d+ of \d+", line) for line in lines))
    session.answer(["Left"], one_cell)
    again = session.answer(["Right"], one_cell)
    lines = [line for _, told in session.events_after(start) for line in told]
    print("after a keypad Enter: %s" % lines, flush=True)
    if again != ["закрыта."] or field.name(1, 0) != "закрыта" or any(
            line.startswith("открыта") for line in lines):
        failures.append("a keypad Enter opened the cell")

    # Space opens the closed cell, and its new name is spoken at once.
    spoken = session.answer(["space"], lambda event, lines: one_cell(event, lines) and
                            cells_told(lines)[0].startswith("открыта"))
    print("Space spoke: %s" % spoken, flush=True)
    if not spoken:
        failures.append("Space on a closed cell did not speak its new name")

    # The clock runs: its seconds are never spoken by themselves, and Orca's "present the title
    # bar" (Orca+KP_Enter) speaks them.
    start = session.position()
    time.sleep(IDLE_SECONDS)
    ticks = [line for _, told in session.events_after(start) for line in told
             if line.startswith("Время")]
    print("%d idle seconds spoke: %s" % (IDLE_SECONDS, ticks), flush=True)
    if ticks:
        failures.append("the clock spoke by itself")
    session.xdotool("keydown", "Insert")
    title = session.answer(["KP_Enter"], lambda event, lines: any(
        re.fullmatch(r"Время: \d+\.?", line) for line in lines))
    session.xdotool("keyup", "Insert")
    print("Orca+KP_Enter spoke: %s" % title, flush=True)
    if not title or not any(int(re.sub(r"\D", "", line) or 0) >= IDLE_SECONDS
                            for line in title if line.startswith("Время")):
        failures.append("the title bar did not speak the seconds played")

    # A mark key speaks the mark and the mid mines left to mark.
    closed = field.closed()
    if not closed:
        failures.append("no closed cell left after the first opening")
    elif field.go(*closed[0]):
        spoken = session.answer(["2"], lambda event, lines: one_cell(event, lines) and
                                "закрыта, помечена: мина средних размеров." in lines)
        print("2 spoke: %s" % spoken, flush=True)
        if not spoken or "Средних мин: 1." not in spoken:
            failures.append("a mark key did not speak the mark and the counter")

    # Opening the closed cells one by one meets a mine sooner or later.
    lost = None
    for _ in range(field.columns * field.rows):
        closed = field.closed()
        if not closed:
            break
        if not field.go(*min(closed, key=lambda c: abs(c[0] - field.x) + abs(c[1] - field.y))):
            break
        start = session.position()
        session.key("space")
        spoken = session.answer_after(start, "space", one_cell)
        if not spoken:
            break
        if "взорвавшаяся мина." in spoken:
            lost = session.heard("the result", lambda line: "ВЫ ПРОИГРАЛИ" in line,
                                 ANSWER_SECONDS, start)
            break
    print("the loss spoke: %s" % lost, flush=True)
    if not lost:
        failures.append("a loss did not speak \"ВЫ ПРОИГРАЛИ\"")


def in_session(program, log):
    return run_with_game(program, log, every_move)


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
