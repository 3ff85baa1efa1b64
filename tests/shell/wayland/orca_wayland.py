#!/usr/bin/env python3
# What the Orca screen reader speaks of the game running natively on Wayland, under KWin.
"""Starts a D-Bus session with the accessibility bus, speech-dispatcher with espeak-ng into a
null sound device, Orca with a debug file and, for Orca alone (it asks an X server for the
keyboard's map as it starts), an Xvfb; then KWin headless and the game in it on Qt's wayland
platform. It plays a novice game by KWin's fake input (fake_input) and reads what Orca spoke from
its debug file (lines "SPEECH OUTPUT: '...'"), and nothing else: which cells are closed is heard
as the cursor moves over them.

It checks that:

- Space on the cursor's closed cell speaks the cell opened ("открыта, ...");
- 2 on a closed cell speaks the mark ("помечена: мина средних размеров");
- Space with Orca's modifier (Insert) held down, as a player holds it, is left to Orca: the
  cursor moved away and back, the cell is still heard closed;
- Esc minimises the game and holds its clock; brought back as the task bar brings it (a KWin
  script unminimises and activates it), Orca names the field again and reads the cursor's row,
  and the clock runs on from where it held;
- opening closed cells one by one meets a mine, and the loss is spoken ("ВЫ ПРОИГРАЛИ").

With --by-ear, it plays a whole novice game by ear instead, as orca_by_ear.py does under X11,
and wins it: every fact about the field taken from what Orca spoke, a cell heard alone wherever
one was acted on, over more than two minutes of play.

orca_wayland.py [--by-ear] PROGRAM QT_PLUGIN_FOLDER FAKE_INPUT [LOG]. With LOG, every line Orca
spoke is copied there. Exits 77 when kwin_wayland, Orca, speech-dispatcher or its espeak-ng
module, Xvfb, the accessibility bus, Qt's wayland platform or fake_input is missing, or when
another Orca still runs. Two runs of the Orca tests at once take turns (a lock file of the user's).
"""

import fcntl
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from compositor_session import FAKE_INPUT_MISSING, SKIP, Failure, Needs, Session, StepTool

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "x11"))
import atspi_walk  # noqa: E402  the session of its own, killed whole at its end
import orca_by_ear  # noqa: E402  a game won by ear
import orca_speech  # noqa: E402  what Orca's debug file tells of a failure
from kwin_play import CLOCK, Gio, KWin, KWinBus  # noqa: E402  KWin's scripts, over the bus

IN_SESSION = "KELVARO_ORCA_WAYLAND_SESSION"
FOLDER = "KELVARO_ORCA_WAYLAND_FOLDER"  # the session's folder, made and removed outside it
SESSION_SECONDS = 70  # a run takes 20-40 seconds
BY_EAR_SECONDS = 60 + orca_by_ear.SESSION_SECONDS  # the start, then a game won by ear
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
ESPEAK_MODULE = "/usr/lib/speech-dispatcher-modules/sd_espeak-ng"
# The X11 Orca test takes the same lock: one Orca runs for a user at a time.
LOCK_FILE = "/tmp/kelvaro-orca-test-%d.lock" % os.getuid()
LOCK_SECONDS = 70  # the X11 test holds it for up to a minute
START_WAIT = 45  # s for KWin, Orca and the game; a build with the sanitizers starts slowly
ANSWER_WAIT = 15  # s for Orca's answer to a key
AWAY = 3  # s the clock is watched holding while the game is away
SOCKET = "kelvaro-orca"
SCREEN = (1024, 768)
HOLD = 150  # ms between the modifier's press, Space and the modifier's release
FIELD = (8, 8)  # a new game's field, columns x rows
# A line Orca spoke, with its voice after it: "'text'{...}" (Orca 43) or "'text' {...}" (Orca 48).
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)' ?(?:\{.*\})?\s*$")
# What Orca speaks of a cell as the cursor comes to it or it changes.
CELL = re.compile(r"^(закрыта|открыта|взорвавшаяся мина)")
LOST = "ВЫ ПРОИГРАЛИ"
TOOLS = {"kwin_wayland": "kwin-wayland", "orca": "orca", "speech-dispatcher": "speech-dispatcher",
         "Xvfb": "xvfb", "dbus-run-session": "dbus", "setpriv": "util-linux", "pgrep": "procps"}

# speech-dispatcher speaks through espeak-ng to ALSA's default device, which ~/.asoundrc makes a
# null one: without a working sound output it would block Orca at its first words.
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


class Ears:
    """Speech and Orca in a session: what Orca spoke, read from its debug file. Mixed into a
    compositor's session, which gives the game and a do() of the keys' steps ("key space",
    "keydown insert wait 150 key space wait 150 keyup insert")."""

    def hear(self):
        self.orca = None
        self.debug_file = self.path("orca-debug.out")
        self.read_to = 0  # the bytes of the debug file already looked at
        self.spoken = []

    def start_speech(self):
        # The bus says a screen reader runs, as a desktop that starts one says it.
        self.spawn("at-spi-bus-launcher", [LAUNCHER, "--launch-immediately", "--screen-reader=1"])
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(ASOUNDRC)
        conf = self.path("speechd")
        os.makedirs(os.path.join(conf, "modules"))
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF)
        shutil.copy("/etc/speech-dispatcher/modules/espeak-ng.conf",
                    os.path.join(conf, "modules"))
        self.spawn("speech-dispatcher",
                   ["speech-dispatcher", "--run-single", "--timeout", "0", "-C", conf])

    def start_orca(self, **where):
        """Orca on the displays named (DISPLAY, WAYLAND_DISPLAY), with a debug file."""
        prefs = self.path("orca")
        os.makedirs(prefs)
        with open(os.path.join(prefs, "orca-customizations.py"), "w") as f:
            f.write(CUSTOMIZATIONS)
        self.orca = self.spawn("orca", ["orca", "-u", prefs, "--debug-file", self.debug_file],
                               env=self.env(**where))
        self.heard("Orca's first words", lambda line: "Screen reader on" in line, START_WAIT)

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
        lines = [match.group(1) for match in map(SPOKEN.search, data[:end].decode(
            "utf-8", "replace").splitlines()) if match]
        self.spoken.extend(lines)
        return lines

    def heard(self, what, test, seconds=ANSWER_WAIT, since=None):
        """The first line spoken since the mark (by default from now on) that passes test."""
        mark = len(self.spoken) if since is None else since

        def check():
            self.new_lines()
            return next((line for line in self.spoken[mark:] if test(line)), None)

        return self.until(what, check, seconds, needs=[self.orca, self.game])

    def keep_what_was_spoken(self, log):
        """Every line Orca spoke, into the file log where one is named, and its debug file
        beside it."""
        self.new_lines()
        if log:
            with open(log, "w", encoding="utf-8") as f:
                f.write("\n".join(self.spoken) + "\n")
            if os.path.exists(self.debug_file):
                shutil.copy(self.debug_file, log + ".debug")

    def key(self, keys, answer, what):
        """Presses keys and waits for Orca's answer, the first line that passes answer; every
        line spoken after the keys up to that one."""
        self.new_lines()  # what was spoken before the keys is no answer to them
        mark = len(self.spoken)
        self.do("key " + keys)
        line = self.heard(what, answer, since=mark)
        return self.spoken[mark:self.spoken.index(line, mark) + 1]


class Hearing(orca_speech.Hearing):
    """A session's Orca as the game played by ear hears it (orca_by_ear.py): what Orca spoke,
    by the events it handled, and keys named as xdotool names them, pressed by the session's
    do()."""

    # xdotool's names of the keys the player presses, as do() names them; letters and digits
    # are named alike.
    NAMES = {"Left": "left", "Right": "right", "Up": "up", "Down": "down", "Home": "home",
             "End": "end", "Prior": "pageup", "Next": "pagedown", "F2": "f2",
             "Return": "return", "space": "space"}

    def __init__(self, session):
        self.session = session
        self.debug_file = session.debug_file

    def key(self, *names):
        self.session.do(" ".join("key " + self.NAMES.get(name, name) for name in names))

    def type_text(self, text):
        self.session.do(" ".join("keydown shift key %s keyup shift" % c.lower() if c.isupper()
                                 else "key " + c for c in text))


class OrcaSession(KWinBus, Ears, Session):
    """Speech, Orca on its own Xvfb, KWin and the game, all on the session's bus; every process
    is also in the session's process group, which ends with the test."""

    def __init__(self, program, plugins, fake_input):
        super().__init__(folder=os.environ[FOLDER], plugins=plugins,
                         folders=("runtime", "scripts"), home=None)
        self.program, self.fake_input = program, fake_input
        self.bus = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        self.variables.update(DBUS_SESSION_BUS_ADDRESS=self.bus, GSETTINGS_BACKEND="memory",
                              LC_ALL="C.UTF-8")
        self.keys = None
        self.hear()

    def start_kwin_and_keys(self):
        # Its scripts' reports go to its log.
        self.start_kwin(SOCKET, SCREEN, QT_LOGGING_RULES="kwin_scripting=true")
        self.until("KWin's socket", lambda: os.path.exists(os.path.join(self.runtime, SOCKET)),
                   START_WAIT)
        # The keyboard is on the seat before the game looks at it.
        self.keys = StepTool(self, "fake_input", [self.fake_input], "the fake input",
                             env=self.env(WAYLAND_DISPLAY=SOCKET))

    def start_orca_on_its_own_x_server(self):
        """Orca on an Xvfb of its own: it asks an X server for the keyboard's map as it starts."""
        server = self.spawn("Xvfb", ["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                     "640x480x24"], stdout=subprocess.PIPE)
        if not select.select([server.stdout], [], [], START_WAIT)[0]:
            raise Failure("Xvfb did not start:\n" + self.log("Xvfb"))
        self.start_orca(DISPLAY=":" + server.stdout.readline().decode().strip())

    def start_game(self):
        """The game natively on Wayland, with no X server to fall back on."""
        self.game = self.spawn("kelvaro", [self.program], env=self.env(
            QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=SOCKET,
            QT_PLUGIN_PATH=self.plugins, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="KDE"))

    def do(self, steps):
        """Steps for the fake input, taken once KWin has handled them."""
        self.keys.do(steps)


class Field:
    """The field as Orca speaks it: the cursor's place and the cells heard closed."""

    def __init__(self, session):
        self.session = session
        self.x, self.y = 0, 0
        self.names = {}  # (x, y): the cell's name as last heard

    def step(self, key, dx, dy):
        """The cursor a cell on by an arrow; the new cell's name as Orca speaks it. Moved along
        a row, Orca speaks the cell; moved to another row, or come back to the field from a
        window of its own (the field's name and the table's size first), it reads the whole
        row, a cell a column."""
        self.session.new_lines()
        mark = len(self.session.spoken)
        self.session.do("key " + key)
        self.x, self.y = self.x + dx, self.y + dy
        first = self.session.heard("Orca to speak the cell after " + key, lambda line: CELL.match(
            line) is not None or line.startswith("table with "), since=mark)
        if dy == 0 and CELL.match(first):
            self.names[(self.x, self.y)] = first
            return first
        lines = self.session.spoken
        start = lines.index(first, mark)
        self.session.heard("Orca to read the row after " + key, lambda _: len(
            [line for line in lines[start:] if CELL.match(line)]) >= FIELD[0], since=start)
        row = [line for line in lines[start:] if CELL.match(line)][:FIELD[0]]
        self.names.update({(x, self.y): name for x, name in enumerate(row)})
        return row[self.x]

    def go(self, x, y):
        """The cursor to x, y by arrows, each cell heard on the way; the last one's name."""
        name = self.names.get((self.x, self.y))
        while (self.x, self.y) != (x, y):
            if self.x != x:
                name = self.step("right" if x > self.x else "left", 1 if x > self.x else -1, 0)
            else:
                name = self.step("down" if y > self.y else "up", 0, 1 if y > self.y else -1)
        return name

    def next_closed(self):
        """The cursor to the next closed cell, unmarked, along the rows in a snake's path from
        where it is; its place, or None when none is left on the way."""
        path = [(x if y % 2 == 0 else FIELD[0] - 1 - x, y)
                for y in range(FIELD[1]) for x in range(FIELD[0])]
        for place in path[path.index((self.x, self.y)) + 1:]:
            heard = self.names.get(place)
            if heard is not None and not is_closed(heard):
                continue  # opened earlier, or marked
            if is_closed(self.go(*place)):
                return place
        return None

    def open(self):
        """Space on the cursor's cell; every line spoken up to the cell's new name."""
        lines = self.session.key("space", lambda line: CELL.match(line) is not None and
                                 not line.startswith("закрыта"), "Orca to speak the cell opened")
        self.names[(self.x, self.y)] = lines[-1]
        return lines


def first_row_heard(session):
    """Whether Orca has read a whole row since it told the field's size."""
    told = session.spoken
    size = next((i for i, line in enumerate(told) if line.startswith("table with ")), None)
    return size is not None and len([line for line in told[size:] if CELL.match(line)]) >= FIELD[0]


def is_closed(name):
    return name.rstrip(".") == "закрыта"


def play(session, failures, leave=None, command="space"):
    """Plays the game as told above, with command (Space, or a mark key) the key pressed with
    Orca's modifier held; then leave(session, failures), a way away from the screen and back.
    What went wrong goes to failures."""
    field = Field(session)

    # The player listens to the start, the field's name and size and then the cursor's row,
    # before the first key: a key that comes first is told with the row Orca has not read yet.
    session.heard("Orca to read the field's first row", lambda _: first_row_heard(session),
                  since=0)
    # Space opens the top left cell, the cursor's at first: a first opening finds no mine.
    spoken = field.open()
    print("Space spoke: %s" % spoken, flush=True)
    if not spoken[-1].startswith("открыта"):
        failures.append("Space on a closed cell did not speak it opened")

    # 2 marks a closed cell as a mid mine.
    marked = field.next_closed()
    if marked is None:
        raise Failure("no closed cell heard after the first opening")
    spoken = session.key("2", lambda line: "помечена: мина средних размеров" in line,
                         "Orca to speak the mark")
    field.names[marked] = spoken[-1]
    print("2 spoke: %s" % spoken, flush=True)

    # The command key with Orca's modifier held as a player holds it: the modifier pressed, the
    # key pressed and released a moment later, the modifier released a moment after (within the
    # keyboard's repeat delay). Orca takes it for a command of its own (with Space it shows its
    # preferences on its display) and answers it; then the cursor goes away and comes back, and
    # the cell is heard still closed, unmarked.
    place = field.next_closed()
    if place is None:
        raise Failure("no closed cell left to press Insert+%s on" % command)
    session.new_lines()
    mark = len(session.spoken)
    session.do("keydown insert wait %d key %s wait %d keyup insert" % (HOLD, command, HOLD))
    try:
        session.heard("Orca's answer to Insert+" + command, lambda line: not line.endswith(" "),
                      since=mark)
    except Failure:
        pass  # a command that says nothing
    away, home = (("left", -1), ("right", 1)) if field.x > 0 else (("right", 1), ("left", -1))
    field.step(away[0], away[1], 0)
    name = field.step(home[0], home[1], 0)
    with_modifier = session.spoken[mark:]
    print("Insert+%s, then away and back, spoke: %s" % (command, with_modifier), flush=True)
    if not is_closed(name):
        failures.append("%s with Orca's modifier held acted on the cell at %d, %d: %s"
                        % ((command,) + place + (name,)))

    if leave is not None:
        leave(session, failures)

    # The closed cells opened one by one: a mine comes sooner or later, and with it the loss.
    lost = None
    while lost is None and field.next_closed() is not None:
        mark = len(session.spoken)
        if any("взорвавшаяся мина" in line for line in field.open()):
            lost = session.heard('"%s"' % LOST, lambda line: LOST in line, since=mark)
            print("the loss spoke: %s" % session.spoken[mark:session.spoken.index(lost, mark) + 1],
                  flush=True)
    if lost is None:
        failures.append('no mine met, or the loss not spoken ("%s")' % LOST)


def back_from_esc(session, failures):
    """Esc, then the game back as the task bar brings it back: the field named again, the
    cursor's row read, the clock held while away."""
    kwin = KWin(session)

    def main_of(windows):
        return next((w for w in windows if not w["popup"] and w["parent"] is None), None)

    def seconds(windows):
        match = CLOCK.match((main_of(windows) or {}).get("caption", ""))
        return int(match.group(1)) if match else None

    main = kwin.until("the clock in the game's caption", lambda ws: seconds(ws) is not None and
                      main_of(ws))
    session.do("key escape")
    gone = kwin.until("the game minimised by Esc", lambda ws: (main_of(ws) or {}).get(
        "minimized") and ws)
    held = seconds(gone)
    # The clock holds while away: KWin lists the caption the game keeps.
    since = time.monotonic()
    while time.monotonic() - since < AWAY:
        now = seconds(kwin.windows())
        if now != held:
            failures.append("the clock ran on after Esc: %s s, then %s s" % (held, now))
            break
        time.sleep(0.3)
    session.new_lines()
    mark = len(session.spoken)
    # The script lists the windows right after it brought the game back.
    back = seconds(kwin.script('var c = byId("%s"); if (c) { c.minimized = false; activate(c); }'
                               % main["id"]))
    named = session.heard("Orca to name the field again after the return",
                          lambda line: "Минное поле" in line, START_WAIT, since=mark)
    start = session.spoken.index(named, mark)
    session.heard("Orca to read the cursor's row after the return", lambda _: len(
        [line for line in session.spoken[start:] if CELL.match(line)]) >= FIELD[0], since=start)
    print("back from Esc, Orca spoke: %s" % session.spoken[mark:], flush=True)
    if back is None or held is None or not held <= back <= held + 1:
        failures.append("the clock did not hold while away: %s s at Esc, %s s back" % (held, back))
    kwin.until("the clock running on past %s s after the return" % held,
               lambda ws: (seconds(ws) or 0) > (held or 0))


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

    if not atspi_walk.wait_for("the other run of the Orca tests", taken, LOCK_SECONDS):
        lock.close()
        return None
    return lock


def other_orca():
    """Whether an Orca of this user runs that no test of ours started: the user's own screen
    reader, which is never replaced (Orca allows one)."""
    return not atspi_walk.wait_for("no other Orca of this user", lambda: subprocess.run(
        ["pgrep", "-u", str(os.getuid()), "-x", "orca"],
        stdout=subprocess.DEVNULL).returncode == 1, 10)


def by_ear_option(arguments):
    """Whether the arguments begin with --by-ear, and the arguments after it."""
    by_ear = arguments[:1] == ["--by-ear"]
    return by_ear, arguments[1:] if by_ear else arguments


def in_session(program, plugins, fake_input, log, by_ear):
    session = OrcaSession(program, plugins, fake_input)
    failures = []
    try:
        session.start_speech()
        session.start_kwin_and_keys()
        session.start_orca_on_its_own_x_server()
        session.start_game()
        session.heard("Orca to read the field", lambda line: "Минное поле" in line, START_WAIT)
        if by_ear:
            orca_by_ear.by_ear_from_the_start(Hearing(session), failures)
        else:
            play(session, failures, back_from_esc)
    except Failure as failure:
        failures.append(str(failure))
        game_log = orca_speech.without_noise(session.log("kelvaro", tail=None))
        print("--- kelvaro.log:\n" + game_log[-3000:])
        print("--- Orca's last events:\n" + orca_speech.orca_events(session.debug_file), flush=True)
    finally:
        session.keep_what_was_spoken(log)
        session.stop(2, together=True)
    for failure in failures:
        print("FAILED: " + failure)
    print("passed" if not failures else "failed", flush=True)
    return 1 if failures else 0


def needs(plugins, fake_input):
    found = Needs(TOOLS)
    for program, package in ((LAUNCHER, "at-spi2-core"),
                             (ESPEAK_MODULE, "speech-dispatcher-espeak-ng")):
        found.program(program, "%s (package %s)" % (program, package))
    found.wayland_platform(plugins)
    found.program(fake_input, FAKE_INPUT_MISSING)
    if Gio is None:
        found.missing.append("GLib's Python binding (package python3-gi)")
    return found


def main():
    by_ear, arguments = by_ear_option(sys.argv[1:])
    if len(arguments) not in (3, 4):
        print(__doc__)
        return 2
    program, plugins, fake_input = [os.path.abspath(a) for a in arguments[:3]]
    log = os.path.abspath(arguments[3]) if len(arguments) == 4 else None
    if os.environ.get(IN_SESSION) == "1":
        # Stopped with the session, it still ends its processes and keeps what Orca spoke.
        signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(1))
        return in_session(program, plugins, fake_input, log, by_ear)
    found = needs(plugins, fake_input)
    if found.missing:
        return found.skipped()
    turn = take_turn()
    if turn is None:
        print("FAILED: another run of the Orca tests kept its turn for %d s" % LOCK_SECONDS)
        return 1
    if other_orca():
        turn.close()
        print("skipped: another Orca runs for this user")  # a skip, which fails a CI run
        return SKIP
    os.environ[FOLDER] = tempfile.mkdtemp(prefix="kelvaro-orca-wayland-")
    try:
        return atspi_walk.run_in_session(__file__, IN_SESSION, [], BY_EAR_SECONDS if by_ear
                                         else SESSION_SECONDS)
    finally:
        shutil.rmtree(os.environ[FOLDER], ignore_errors=True)
        turn.close()  # the next run's Orca may start


if __name__ == "__main__":
    sys.exit(main())
