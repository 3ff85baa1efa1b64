#!/usr/bin/env python3
"""Random input for the real game, built with the sanitizers, in an X server of its own.

Starts Xvfb with openbox and the program, then for a bounded time sends real X input events
through XTEST: presses, releases and chords of the three buttons on the field, the counters, the
menu bar, the title bar and off the window; keys for the field and for every window the game
opens; new games, the difficulties and the custom size, the best players window, the rules, the
About window, Esc and a restore of the minimised window by xdotool. Now and then a novice game is
played with care, reading the field off the screen, so that games are won and the name dialog and
the records file get their share. Whatever modal window is open gets an answer in time, so the
run never stalls, and a game that stops answering is caught within half a minute.

Every first click of a game played with care, and a click at the end of the run, must open the
very cell under the pointer. At the end the game must still answer and repaint (F2, then a click
that opens the field and starts the clock in the caption), close by its close box or Alt+X with
status 0, leave no report of AddressSanitizer, UndefinedBehaviorSanitizer or the leak check at
its exit, and leave a sound settings file and, where it wrote one, a sound records file.

Usage: soak.py PROGRAM
    KELVARO_SOAK_SECONDS  how long the random input lasts (60 by default)
    KELVARO_SOAK_SEED     the seed of the run, printed at its start, to play a run again
    KELVARO_SOAK_TRACE    1: print each gesture as it is sent

Exits 0 when the game came through, 1 when not, keeping the run's folder (logs, sanitizer
reports, screenshots of the field) and naming it; a machine without Xvfb, openbox or xdotool
skips the run (status 0, with a line saying so).
"""

import configparser
import ctypes
import math
import os
import random
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
DEBIAN_PYTHON = "/usr/bin/python3"

try:
    from Xlib import X, XK, display as xdisplay, error as xerror
    from Xlib.ext import xtest
    from Xlib.protocol import event as xevent
except ImportError:
    # python3-xlib installs for the system's python; another python3 first on PATH lacks it.
    if os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON) and os.access(
            DEBIAN_PYTHON, os.X_OK):
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
    print("soak: python3-xlib is missing (scripts/setup installs it)", flush=True)
    sys.exit(1)

# The window as the game lays it out: cells of 20 pixels, the field 5 pixels in from the client
# area's left edge and 40 below the menu bar; the client area is the field and 10 x 45 more.
CELL = 20
FIELD_LEFT = 5
FIELD_TOP = 40
EXTRA_W = 10
EXTRA_H = 45
STRIP_H = 33  # the counters' bevel, where the result banner shows

MAIN_CAPTION = "Kelvaro"
CLOCK_PREFIX = "Время: "
SIZE_DIALOG = "Размер игрового поля"
NAME_DIALOG = "You've make a record!"
ABOUT = "О программе"
RULES = "Правила игры"
RECORDS = "Лучшие игроки"

# The items of the game menu from the top, with their mnemonics; the last one leaves the game and
# is never picked at random.
GAME_MENU = [("new", "Cyrillic_I"), ("novice", "Cyrillic_EN"), ("amateur", "Cyrillic_EL"),
             ("professional", "Cyrillic_PE"), ("custom", "Cyrillic_A"),
             ("records", "Cyrillic_ER"), ("exit", "Cyrillic_YERU")]
HELP_MENU = [("rules", "Cyrillic_PE"), ("about", "Cyrillic_O")]
DIFFICULTY_SIZES = {1: (8, 8), 2: (16, 16), 3: (30, 18)}

SCREEN = (1024, 768)
SYNC_TIMEOUT = 30.0  # seconds the game may take to answer before it counts as hung
MODAL_PATIENCE = 3.0  # seconds a modal window may stay open before the watchdog answers it

TRACE = os.environ.get("KELVARO_SOAK_TRACE") == "1"
PR_SET_PDEATHSIG = 1

# The window manager's bindings: a press raises a window, the title bar moves and lowers one and
# the close box closes it; no root menu, window menu or key binding, so that random input cannot
# leave the session or close the game behind the run's back.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout>
    <animateIconify>no</animateIconify></theme>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <dragThreshold>3</dragThreshold>
    <doubleClickTime>300</doubleClickTime>
    <screenEdgeWarpTime>0</screenEdgeWarpTime>
    <context name="Titlebar">
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Titlebar Top Right Bottom Left TLCorner TRCorner BRCorner BLCorner">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/>
      </mousebind>
      <mousebind button="Middle" action="Press"><action name="Lower"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/>
      </mousebind>
      <mousebind button="Middle" action="Press"><action name="Focus"/><action name="Raise"/>
      </mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/>
      </mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/>
      </mousebind>
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
  </mouse>
</openbox_config>
"""

# Stands in for the desktop's opener, so that a link in the About window opens nothing here.
FAKE_OPENER = """#!/bin/sh
echo "$*" >> "%s"
"""


def say(text):
    print("soak: " + text, flush=True)


def trace(text):
    if TRACE:
        print("  " + text, flush=True)


class Failure(Exception):
    """The game did not come through; the message says how."""


def wait_for(check, seconds, step=0.05):
    """Polls check until it gives something true; that value, or None after the given time."""
    deadline = time.monotonic() + seconds
    while True:
        found = check()
        if found:
            return found
        if time.monotonic() >= deadline:
            return None
        time.sleep(step)


def crc16_xmodem(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def records_file_problem(path):
    """What is wrong with a records file, or None when it is sound."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != 1472:
        return "it has %d bytes, not 1472" % len(data)
    stored = struct.unpack_from("<H", data, 28)[0]
    computed = crc16_xmodem(data[32:])
    if stored != computed:
        return "its checksum is %04x, the table's is %04x" % (stored, computed)
    return None


def settings_problem(path, field_size):
    """What is wrong with the settings file left at the close, or None when it is sound."""
    if not os.path.exists(path):
        return "the game closed without writing " + path
    parser = configparser.ConfigParser()
    try:
        parser.read(path, encoding="utf-8")
        mode = int(parser.get("General", "Mode"))
        size = int(parser.get("General", "Size"))
    except (configparser.Error, ValueError) as e:
        return "it cannot be read: %s" % e
    width, height = size // 256, size % 256
    if not 0 <= mode <= 3:
        return "Mode is %d, outside 0..3" % mode
    if not (7 <= width <= 35 and 7 <= height <= 20):
        return "Size is %d: %d x %d, outside 7..35 x 7..20" % (size, width, height)
    if mode in DIFFICULTY_SIZES and field_size and DIFFICULTY_SIZES[mode] != field_size:
        return "Mode is %d, but the last field was %d x %d" % ((mode,) + field_size)
    return None


def xpm_mask(path):
    """The inked pixels of a two-colour XPM picture, everything not white: a list of rows of
    booleans."""
    with open(path, encoding="ascii") as f:
        strings = [line.strip().rstrip(",").strip('"') for line in f
                   if line.strip().startswith('"')]
    width, height, colours, per_pixel = (int(n) for n in strings[0].split()[:4])
    ink = set()
    for line in strings[1:1 + colours]:
        key, value = line[:per_pixel], line[per_pixel:].split()
        if value[-1].upper() not in ("#FFFFFF", "WHITE", "NONE"):
            ink.add(key)
    rows = strings[1 + colours:1 + colours + height]
    return [[row[x * per_pixel:(x + 1) * per_pixel] in ink for x in range(width)]
            for row in rows]


class Image:
    """Pixels of a part of the screen, as the X server has them."""

    def __init__(self, x, y, width, height, data):
        self.x, self.y, self.width, self.height, self.data = x, y, width, height, data

    def pixel(self, x, y):
        """The colour at screen coordinates, as 0xRRGGBB."""
        i = ((y - self.y) * self.width + (x - self.x)) * 4
        return self.data[i + 2] << 16 | self.data[i + 1] << 8 | self.data[i]

    def contains(self, x, y):
        return self.x <= x < self.x + self.width and self.y <= y < self.y + self.height


def die_with_the_run():
    """In a child before it starts: it is killed when the run ends, however the run ends."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Session:
    """Xvfb, openbox and the game, each started here and stopped by its own id."""

    def __init__(self, program, keep_logs):
        self.program = os.path.abspath(program)
        self.home = tempfile.mkdtemp(prefix="kelvaro-soak-")
        self.keep_logs = keep_logs  # asked at the end: the folder stays for a failed run
        self.children = []
        self.game = None
        self.logs = os.path.join(self.home, "logs")
        self.play = os.path.join(self.home, "play")
        for sub in ("config", "data", "cache", "runtime", "play", "logs", "bin"):
            os.makedirs(os.path.join(self.home, sub), mode=0o700)
        self.env = {k: v for k, v in os.environ.items() if k not in (
            "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
            "DBUS_SESSION_BUS_ADDRESS", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
            "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI",
            "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME", "QT_ACCESSIBILITY",
            "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")}
        self.env.update(
            HOME=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, "config"),
            XDG_DATA_HOME=os.path.join(self.home, "data"),
            XDG_CACHE_HOME=os.path.join(self.home, "cache"),
            XDG_RUNTIME_DIR=os.path.join(self.home, "runtime"),
            PATH=os.path.join(self.home, "bin") + os.pathsep + os.environ.get("PATH", ""))
        self.links_log = os.path.join(self.logs, "links.log")
        for opener in ("xdg-open", "xdg-email", "sensible-browser", "x-www-browser"):
            path = os.path.join(self.home, "bin", opener)
            with open(path, "w", encoding="utf-8") as f:
                f.write(FAKE_OPENER % self.links_log)
            os.chmod(path, 0o755)
        self.env["BROWSER"] = os.path.join(self.home, "bin", "xdg-open")
        self.sanitizer_log = os.path.join(self.logs, "sanitizer")
        common = "log_path=%s:print_stacktrace=1" % self.sanitizer_log
        self.game_env = dict(self.env)
        self.game_env.update(
            QT_QPA_PLATFORM="xcb",
            # A watchdog's SIGABRT to a hung game shows where it was.
            ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:handle_abort=1:"
                         + common,
            UBSAN_OPTIONS="halt_on_error=1:" + common,
            LSAN_OPTIONS="suppressions=%s:print_suppressions=0:%s" % (
                os.path.join(REPO, "tests", "lsan.supp"), common))

    def start(self, argv, log, **kwargs):
        out = open(os.path.join(self.logs, log), "wb")
        child = subprocess.Popen(argv, env=kwargs.pop("env", self.env), stderr=out,
                                 stdout=kwargs.pop("stdout", out), stdin=subprocess.DEVNULL,
                                 cwd=kwargs.pop("cwd", self.home), start_new_session=True,
                                 preexec_fn=die_with_the_run, **kwargs)
        out.close()
        self.children.append(child)
        return child

    def start_display(self):
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                    "%dx%dx24" % SCREEN], "xvfb.log", pass_fds=(write_end,))
        os.close(write_end)
        # -displayfd: the server writes its display's number once it takes clients.
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            if not select.select([read_end], [], [], 0.5)[0]:
                continue
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise Failure("Xvfb did not start:\n" + self.tail("xvfb.log"))
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.game_env["DISPLAY"] = self.env["DISPLAY"]
        rc = os.path.join(self.home, "openbox-rc.xml")
        with open(rc, "w", encoding="utf-8") as f:
            f.write(OPENBOX_RC)
        ready = os.path.join(self.home, "wm-ready")
        self.start(["openbox", "--config-file", rc, "--startup", "touch '%s'" % ready],
                   "openbox.log")
        if not wait_for(lambda: os.path.exists(ready), 15):
            raise Failure("openbox did not start:\n" + self.tail("openbox.log"))

    def start_game(self):
        self.game = self.start([self.program], "kelvaro.log", env=self.game_env, cwd=self.play)
        return self.game

    def tail(self, log, size=4000):
        try:
            with open(os.path.join(self.logs, log), "rb") as f:
                return f.read()[-size:].decode("utf-8", "replace")
        except OSError:
            return ""

    def sanitizer_reports(self):
        """Every report the sanitizers wrote, by file."""
        found = []
        for name in sorted(os.listdir(self.logs)):
            if name.startswith("sanitizer"):
                with open(os.path.join(self.logs, name), "rb") as f:
                    text = f.read().decode("utf-8", "replace")
                if text.strip():
                    found.append((name, text))
        # What reached the terminal instead, should a report not find its file.
        game_log = self.tail("kelvaro.log", 200000)
        for marker in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"):
            if marker in game_log:
                found.append(("kelvaro.log", game_log[max(0, game_log.index(marker) - 200):]))
                break
        return found

    def stop(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait(5)
        if not self.keep_logs():
            shutil.rmtree(self.home, ignore_errors=True)


class Screen:
    """The X server as the player's hands and eyes: real input through XTEST, and what the
    server shows and knows of the game's windows."""

    def __init__(self, name):
        self.d = xdisplay.Display(name)
        if not self.d.has_extension("XTEST"):
            raise Failure("the X server has no XTEST extension")
        self.root = self.d.screen().root
        # A window's answer to a ping goes to the root window, to those who watch its structure.
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        self.atoms = {}
        self.buttons_held = set()
        self.keys_held = set()
        self.events = 0
        self.pointer = (0, 0)
        self.ping_serial = 0
        self.keycodes = {}
        self.spare_keycodes = []
        XK.load_keysym_group("cyrillic")
        XK.load_keysym_group("latin1")

    def atom(self, name):
        if name not in self.atoms:
            self.atoms[name] = self.d.intern_atom(name)
        return self.atoms[name]

    # --- the keyboard ---

    def prepare_keyboard(self, names):
        """Keys for keysyms the keyboard lacks, Cyrillic letters for the menus' mnemonics among
        them: given spare keycodes, as a Russian layout would have them."""
        first = self.d.display.info.min_keycode
        count = self.d.display.info.max_keycode - first + 1
        mapping = self.d.get_keyboard_mapping(first, count)
        spare = [first + i for i, syms in enumerate(mapping) if not any(syms)]
        for name in names:
            sym = XK.string_to_keysym(name)
            if self.d.keysym_to_keycode(sym):
                continue
            if not spare:
                raise Failure("no spare keycode for " + name)
            code = spare.pop(0)
            prefix, letter = name.split("_", 1) if "_" in name else ("", name)
            join = (prefix + "_") if prefix else ""
            lower = XK.string_to_keysym(join + letter.lower()) or sym
            upper = XK.string_to_keysym(join + letter.upper()) or sym
            self.d.change_keyboard_mapping(code, [(lower, upper)])
            self.keycodes[name] = code
        self.d.sync()

    def keycode(self, name):
        if name not in self.keycodes:
            code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
            if not code:
                raise Failure("no key for " + name)
            self.keycodes[name] = code
        return self.keycodes[name]

    def key_down(self, name):
        xtest.fake_input(self.d, X.KeyPress, self.keycode(name))
        self.keys_held.add(name)
        self.events += 1

    def key_up(self, name):
        xtest.fake_input(self.d, X.KeyRelease, self.keycode(name))
        self.keys_held.discard(name)
        self.events += 1

    def key(self, name, *modifiers):
        """A key pressed and released, with modifiers held around it."""
        for m in modifiers:
            self.key_down(m)
        self.key_down(name)
        self.key_up(name)
        for m in reversed(modifiers):
            self.key_up(m)
        self.d.sync()

    # --- the mouse ---

    def move(self, x, y):
        x = max(0, min(SCREEN[0] - 1, int(x)))
        y = max(0, min(SCREEN[1] - 1, int(y)))
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        self.pointer = (x, y)
        self.events += 1

    def press(self, button):
        xtest.fake_input(self.d, X.ButtonPress, button)
        self.buttons_held.add(button)
        self.events += 1

    def release(self, button):
        xtest.fake_input(self.d, X.ButtonRelease, button)
        self.buttons_held.discard(button)
        self.events += 1

    def click(self, x, y, button=1):
        self.move(x, y)
        self.press(button)
        self.release(button)
        self.d.sync()

    def let_go(self):
        """Releases every button and key still held."""
        for button in sorted(self.buttons_held):
            self.release(button)
        for name in sorted(self.keys_held):
            self.key_up(name)
        self.d.sync()

    # --- what the server knows ---

    def drain(self):
        """Takes the events that came in; gives the serials of the pings answered among them."""
        answered = set()
        while self.d.pending_events():
            e = self.d.next_event()
            if (e.type == X.ClientMessage and e.client_type == self.atom("WM_PROTOCOLS")
                    and e.data[1][0] == self.atom("_NET_WM_PING")):
                answered.add(e.data[1][1])
        return answered

    def ping(self, window, timeout):
        """Asks the game's window for an answer, as a window manager does; True when it came.
        The answer comes once the game has taken every event sent before the question."""
        self.ping_serial = (self.ping_serial % 0x7FFFFFF0) + 1
        serial = self.ping_serial
        message = xevent.ClientMessage(
            window=window, client_type=self.atom("WM_PROTOCOLS"),
            data=(32, [self.atom("_NET_WM_PING"), serial, window.id, 0, 0]))
        try:
            window.send_event(message, event_mask=0)
            self.d.flush()
        except xerror.XError:
            return False
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if serial in self.drain():
                return True
            time.sleep(0.002)
        return False

    def prop(self, window, name, kind=X.AnyPropertyType):
        try:
            reply = window.get_full_property(self.atom(name), kind)
        except xerror.XError:
            return None
        return None if reply is None else reply.value

    def name(self, window):
        value = self.prop(window, "_NET_WM_NAME", self.atom("UTF8_STRING"))
        if value is None:
            value = self.prop(window, "WM_NAME")
        if value is None:
            return None
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)

    def pid(self, window):
        value = self.prop(window, "_NET_WM_PID", X.AnyPropertyType)
        return int(value[0]) if value is not None and len(value) else None

    def clients(self):
        value = self.prop(self.root, "_NET_CLIENT_LIST", X.AnyPropertyType)
        return [self.d.create_resource_object("window", w) for w in (value or [])]

    def viewable(self, window):
        try:
            return window.get_attributes().map_state == X.IsViewable
        except xerror.XError:
            return False

    def minimised(self, window):
        state = self.prop(window, "WM_STATE", self.atom("WM_STATE"))
        return state is not None and len(state) > 0 and state[0] == 3

    def states(self, window):
        return set(self.prop(window, "_NET_WM_STATE", X.AnyPropertyType) or [])

    def modal(self, window):
        return self.atom("_NET_WM_STATE_MODAL") in self.states(window)

    def geometry(self, window):
        """The window's client area on the screen: x, y, width, height."""
        try:
            g = window.get_geometry()
            origin = window.translate_coords(self.root, 0, 0)
        except xerror.XError:
            return None
        return (-origin.x, -origin.y, g.width, g.height)

    def frame_extents(self, window):
        value = self.prop(window, "_NET_FRAME_EXTENTS", X.AnyPropertyType)
        return tuple(int(v) for v in value) if value is not None and len(value) == 4 else None

    def popups(self, pid):
        """The game's menus that are open: override-redirect windows on the screen."""
        found = []
        try:
            children = self.root.query_tree().children
        except xerror.XError:
            return found
        for w in children:
            try:
                a = w.get_attributes()
                if not a.override_redirect or a.map_state != X.IsViewable:
                    continue
                g = w.get_geometry()
            except xerror.XError:
                continue
            if self.pid(w) == pid and g.width > 4 and g.height > 4:
                found.append((w, (g.x, g.y, g.width, g.height)))
        return found

    def grab(self, x, y, width, height):
        """The screen's pixels in a rectangle, cut to the screen."""
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(SCREEN[0], x + width), min(SCREEN[1], y + height)
        if x1 <= x0 or y1 <= y0:
            return None
        try:
            reply = self.root.get_image(x0, y0, x1 - x0, y1 - y0, X.ZPixmap, 0xFFFFFFFF)
        except xerror.XError:
            return None
        if len(reply.data) < (x1 - x0) * (y1 - y0) * 4:
            return None
        return Image(x0, y0, x1 - x0, y1 - y0, reply.data)

    def activate(self, window):
        """Asks the window manager to bring the window forward with the keyboard, as a pager
        does."""
        message = xevent.ClientMessage(
            window=window, client_type=self.atom("_NET_ACTIVE_WINDOW"),
            data=(32, [2, X.CurrentTime, 0, 0, 0]))
        self.root.send_event(message, event_mask=(X.SubstructureRedirectMask
                                                  | X.SubstructureNotifyMask))
        self.d.flush()

    def move_window(self, window, x, y):
        message = xevent.ClientMessage(
            window=window, client_type=self.atom("_NET_MOVERESIZE_WINDOW"),
            data=(32, [(1 << 8) | (1 << 9) | (2 << 12) | 1, x, y, 0, 0]))
        self.root.send_event(message, event_mask=(X.SubstructureRedirectMask
                                                  | X.SubstructureNotifyMask))
        self.d.flush()


# Keys that a keyboard under the game may lack: the menus' Cyrillic mnemonics and the field's mark
# key of a Russian layout, and letters to type into the name dialog, one that the records file's
# code page cannot hold among them.
EXTRA_KEYS = ["Cyrillic_I", "Cyrillic_EN", "Cyrillic_EL", "Cyrillic_PE", "Cyrillic_A",
              "Cyrillic_ER", "Cyrillic_O", "Cyrillic_SOFTSIGN", "Cyrillic_YA", "Cyrillic_SHCHA",
              "Cyrillic_IO", "EuroSign", "Greek_alpha", "udiaeresis"]
FIELD_KEYS = ["Left", "Right", "Up", "Down", "Home", "End", "Prior", "Next", "space", "Return",
              "KP_Enter", "m", "Cyrillic_SOFTSIGN", "Menu", "1", "2", "3", "0", "Delete"]
OTHER_KEYS = ["Tab", "a", "z", "BackSpace", "F3", "Insert", "9", "Cyrillic_YA", "period"]
NAME_KEYS = ["a", "b", "z", "1", "space", "ampersand", "less", "greater", "quotedbl",
             "Cyrillic_YA", "Cyrillic_SHCHA", "Cyrillic_IO", "Cyrillic_I", "EuroSign",
             "Greek_alpha", "udiaeresis", "BackSpace", "Delete", "Home", "End", "Left"]
# Keys that pick the highlighted item of an open menu: never sent while one is open, as the
# item might be the one that leaves the game.
MENU_PICKING_KEYS = {"space", "Return", "KP_Enter"}


def banner_points(mask):
    """The pixels of a banner's picture: where each lies and whether it is inked."""
    return [(dx, dy, inked) for dy, row in enumerate(mask) for dx, inked in enumerate(row)]


def match_banner(image, points, left, top):
    """How many pixels disagree with the picture of a banner, inked pixels in one colour on a
    ground of another, standing at the given place; None where it cannot stand there."""
    data, width = image.data, image.width
    if not (image.contains(left, top) and image.contains(left + points[-1][0],
                                                         top + points[-1][1])):
        return None
    ink, ground = {}, {}
    for dx, dy, inked in points:
        i = ((top + dy - image.y) * width + left + dx - image.x) * 4
        colour = data[i:i + 3]
        bucket = ink if inked else ground
        bucket[colour] = bucket.get(colour, 0) + 1
    ink_colour, ink_count = max(ink.items(), key=lambda kv: kv[1])
    ground_colour, ground_count = max(ground.items(), key=lambda kv: kv[1])
    if ink_colour == ground_colour:
        return None
    return len(points) - ink_count - ground_count


class Window:
    """One window of the game as last seen."""

    def __init__(self, xwin, name, modal, minimised, geometry, extents):
        self.xwin = xwin
        self.id = xwin.id
        self.name = name
        self.modal = modal
        self.minimised = minimised
        self.geometry = geometry
        self.extents = extents

    def point(self, dx, dy):
        x, y, _, _ = self.geometry
        return x + dx, y + dy

    def close_box(self):
        """The middle of the close box at the right end of the window manager's title bar."""
        x, y, w, _ = self.geometry
        left, right, top, _ = self.extents or (1, 1, 20, 1)
        return x + w + right - 11, y - top + top // 2


def mine_totals(columns, rows):
    """Mines of each power laid in a field: one cell in five is mined, a tenth of them big
    and a fifth mid."""
    mines = columns * rows // 5
    big, mid = mines // 10, mines // 5
    return {1: mines - big - mid, 2: mid, 3: big}


def around(cell, columns, rows):
    c, r = cell
    return [(x, y) for x in range(max(0, c - 1), min(columns, c + 2))
            for y in range(max(0, r - 1), min(rows, r + 2)) if (x, y) != cell]


def read_field(image, columns, rows, face, glyphs):
    """The field as the screen shows it: for each cell None while closed, else the sum of the
    powers around it; None for the whole when a cell cannot be read."""
    data, width = image.data, image.width

    def pixel(x, y):
        i = (y * width + x) * 4
        return data[i:i + 3]

    cells = {}
    for c in range(columns):
        for r in range(rows):
            x, y = c * CELL, r * CELL
            if pixel(x, y) != face:
                cells[(c, r)] = None  # the closed tile's light edge
                continue
            ink = frozenset((dx, dy) for dy in range(10) for dx in range(13)
                            if pixel(x + 3 + dx, y + 5 + dy) != face)
            power = glyphs.get(ink)
            if power is None:
                return None
            cells[(c, r)] = power
    return cells


def opened_cells(image, columns, rows, face):
    """The cells that the screen shows open: flat in the face colour along their top edge."""
    data, width = image.data, image.width

    def pixel(x, y):
        i = (y * width + x) * 4
        return data[i:i + 3]

    return {(c, r) for c in range(columns) for r in range(rows)
            if pixel(c * CELL, r * CELL) == face and pixel(c * CELL + 1, r * CELL) == face}


def missed_click(image, columns, rows, face, cell):
    """After a left click in the middle of a closed cell that cannot hide a mine: None when the
    cell opened, else what opened instead."""
    opened = opened_cells(image, columns, rows, face)
    if cell in opened:
        return None
    where = "column %d, row %d" % (cell[0] + 1, cell[1] + 1)
    if not opened:
        return "a click in the middle of the cell in %s opened nothing" % where
    near = min(opened, key=lambda o: abs(o[0] - cell[0]) + abs(o[1] - cell[1]))
    return ("a click in the middle of the cell in %s opened the cell in column %d, row %d "
            "instead (%d cells open, the clicked one closed)"
            % (where, near[0] + 1, near[1] + 1, len(opened)))


class Deduction:
    """What a careful player knows of a field: every placing of the mines that agrees with the
    numbers shown, the marks made and the mines laid, each counted with the ways the cells away
    from the numbers can take the mines left over."""

    NODE_LIMIT = 400000

    def __init__(self, columns, rows, cells, marks):
        self.columns, self.rows = columns, rows
        totals = mine_totals(columns, rows)
        self.left = {k: totals[k] - sum(1 for m in marks.values() if m == k) for k in totals}
        unknown = {cell for cell, power in cells.items() if power is None and cell not in marks}
        self.constraints = []
        for cell, power in cells.items():
            if power is None:
                continue
            near = around(cell, columns, rows)
            open_near = [n for n in near if n in unknown]
            need = power - sum(marks.get(n, 0) for n in near)
            if open_near or need:
                self.constraints.append((need, open_near))
        self.frontier = []
        for _, near in self.constraints:
            for n in near:
                if n not in self.frontier:
                    self.frontier.append(n)
        self.interior = [cell for cell in unknown if cell not in set(self.frontier)]

    def weigh(self):
        """For each frontier cell the weight of each power it may hold, the weight of mines in
        the interior, and the whole weight; None when the search grows too large or finds no
        placing at all."""
        index = {cell: i for i, cell in enumerate(self.frontier)}
        of_cell = [[] for _ in self.frontier]
        need = []
        unset = []
        for k, (want, near) in enumerate(self.constraints):
            if want < 0 or want > 3 * len(near):
                return None
            need.append(want)
            unset.append(len(near))
            for n in near:
                of_cell[index[n]].append(k)
        sums = [0] * len(need)
        used = {1: 0, 2: 0, 3: 0}
        weights = [[0, 0, 0, 0] for _ in self.frontier]
        assigned = [0] * len(self.frontier)
        totals = {"all": 0, "interior mines": 0}
        nodes = [0]
        room = len(self.interior)

        def ways(rest):
            mines = sum(rest)
            if mines > room:
                return 0
            w = math.comb(room, mines)
            w *= math.factorial(mines) // (math.factorial(rest[0]) * math.factorial(rest[1])
                                           * math.factorial(rest[2]))
            return w

        def search(i):
            nodes[0] += 1
            if nodes[0] > self.NODE_LIMIT:
                raise OverflowError
            if i == len(self.frontier):
                rest = [self.left[1] - used[1], self.left[2] - used[2], self.left[3] - used[3]]
                if min(rest) < 0:
                    return
                w = ways(rest)
                if not w:
                    return
                totals["all"] += w
                if room:
                    totals["interior mines"] += w * sum(rest)
                for j, power in enumerate(assigned):
                    weights[j][power] += w
                return
            for power in range(4):
                if power and used[power] >= self.left[power]:
                    continue
                fits = True
                for k in of_cell[i]:
                    total = sums[k] + power
                    if total > need[k] or total + 3 * (unset[k] - 1) < need[k]:
                        fits = False
                        break
                if not fits:
                    continue
                for k in of_cell[i]:
                    sums[k] += power
                    unset[k] -= 1
                if power:
                    used[power] += 1
                assigned[i] = power
                search(i + 1)
                for k in of_cell[i]:
                    sums[k] -= power
                    unset[k] += 1
                if power:
                    used[power] -= 1
            assigned[i] = 0

        try:
            search(0)
        except OverflowError:
            return None
        if not totals["all"]:
            return None
        return weights, totals

    def moves(self):
        """The cells certainly free, the mines certain with their power, and the best guess."""
        weighed = self.weigh()
        if weighed is None:
            return None
        weights, totals = weighed
        whole = totals["all"]
        free, mines, chances = [], {}, []
        for cell, w in zip(self.frontier, weights):
            if w[0] == whole:
                free.append(cell)
            for power in (1, 2, 3):
                if w[power] == whole:
                    mines[cell] = power
            chances.append((1 - w[0] / whole, cell))
        if self.interior:
            interior_risk = totals["interior mines"] / whole / len(self.interior)
            if interior_risk == 0:
                free.extend(self.interior)
            chances.extend((interior_risk, cell) for cell in self.interior)
        guess = min(chances) if chances else None
        return free, mines, guess


class Soak:
    """The random player and the watch kept on the game while it plays."""

    def __init__(self, session, screen, rng, seconds):
        self.session = session
        self.screen = screen
        # Each step draws from a generator of its own, seeded from the run's: a step that takes
        # another turn on a replay, the game being slower or faster, leaves the later ones as
        # they were.
        self.plan = rng
        self.rng = random.Random(rng.getrandbits(64))
        self.seconds = seconds
        self.game = session.game
        self.main = None
        self.menu_h = None
        self.windows = []
        self.popups = []
        self.caption = ""
        self.field = None  # columns and rows of the field on the screen
        self.in_game = False  # the clock has started in the game on the field
        self.result = None  # "won" or "lost" once the game on the field has ended
        self.counts = {}
        self.problems = []  # what went wrong without stopping the run
        self.first_seen = {}  # window id: when a modal window or a menu was first seen open
        self.minimised_since = None
        self.recent = []
        banners = os.path.join(REPO, "resources", "pictures")
        self.banners = {}
        for result, name in (("won", "win_banner.xpm"), ("lost", "lose_banner.xpm")):
            mask = xpm_mask(os.path.join(banners, name))
            self.banners[result] = (len(mask[0]), len(mask), banner_points(mask))
        # The numbers of opened cells: 25 slots of 14 columns, 13 of them drawn, for 0 to 24; a
        # cell with no mine around it shows none.
        numbers = xpm_mask(os.path.join(banners, "numbers.xpm"))
        self.glyphs = {frozenset(): 0}
        for power in range(1, 25):
            ink = frozenset((dx, dy) for dy in range(10) for dx in range(13)
                            if numbers[dy][14 * power + dx])
            self.glyphs[ink] = power

    def count(self, what, n=1):
        self.counts[what] = self.counts.get(what, 0) + n

    def problem(self, text):
        """A fault of the game that the run goes on past; the run fails on it at its end."""
        if text not in self.problems:
            self.problems.append(text)
            say("FAULT: " + text)
        self.note("fault: " + text)

    def note(self, text):
        self.recent = (self.recent + [text])[-40:]
        trace(text)

    def pause(self, low=0.0, high=0.015):
        time.sleep(self.rng.uniform(low, high))

    # --- what the game shows ---

    def find_main_window(self):
        def found():
            for w in self.screen.clients():
                if (self.screen.pid(w) == self.game.pid and self.screen.name(w) == MAIN_CAPTION
                        and self.screen.viewable(w)):
                    return w
            if self.game.poll() is not None:
                raise Failure("the game ended at its start with status %d" % self.game.returncode)
            return None

        self.main = wait_for(found, 60, 0.1)
        if self.main is None:
            raise Failure("no window of the game within 60 s")
        # The first game, with nothing stored, is a novice's 8 x 8 field.
        geometry = wait_for(lambda: self.settled_geometry(), 10, 0.1)
        if geometry is None:
            raise Failure("the game's window does not settle")
        _, _, width, height = geometry
        if width != 8 * CELL + EXTRA_W:
            raise Failure("the first field is %d pixels wide, not 8 cells" % width)
        self.menu_h = height - (8 * CELL + EXTRA_H)
        if not 10 <= self.menu_h <= 60:
            raise Failure("the window is %d pixels high: no room for a menu bar" % height)
        self.observe()

    def settled_geometry(self):
        first = self.screen.geometry(self.main)
        time.sleep(0.2)
        second = self.screen.geometry(self.main)
        return second if first == second and second is not None else None

    def sync(self):
        """Waits until the game has taken every event sent so far; a game that died or stopped
        answering ends the run."""
        for _ in range(2):
            if self.screen.ping(self.main, SYNC_TIMEOUT):
                continue
            if self.game.poll() is not None:
                raise Failure("the game ended by itself with status %d" % self.game.returncode)
            raise Failure("the game has not answered for %d s: it hangs\n%s"
                          % (SYNC_TIMEOUT, self.stacks()))

    def stacks(self):
        """Where the game's threads stand, for a hang."""
        if shutil.which("gdb"):
            try:
                out = subprocess.run(["gdb", "-p", str(self.game.pid), "-batch", "-nx",
                                      "-ex", "thread apply all bt"], capture_output=True,
                                     text=True, timeout=120)
                return out.stdout[-20000:]
            except subprocess.TimeoutExpired:
                pass
        # Without a debugger the sanitizer's own handler tells where the game was.
        os.kill(self.game.pid, signal.SIGABRT)
        try:
            self.game.wait(30)
        except subprocess.TimeoutExpired:
            pass
        return "\n".join(text for _, text in self.session.sanitizer_reports())

    def observe(self):
        self.sync()
        self.screen.drain()
        now = time.monotonic()
        windows = []
        for xwin in self.screen.clients():
            if self.screen.pid(xwin) != self.game.pid:
                continue
            geometry = self.screen.geometry(xwin)
            if geometry is None:
                continue
            windows.append(Window(xwin, self.screen.name(xwin) or "", self.screen.modal(xwin),
                                  self.screen.minimised(xwin), geometry,
                                  self.screen.frame_extents(xwin)))
        self.windows = windows
        self.popups = self.screen.popups(self.game.pid)
        open_now = {w.id for w in windows if w.modal} | {p.id for p, _ in self.popups}
        for key in list(self.first_seen):
            if key not in open_now:
                del self.first_seen[key]
        for w in windows:
            if w.modal and w.id not in self.first_seen:
                self.first_seen[w.id] = now
                self.count("modal windows opened")
                if w.name == NAME_DIALOG:
                    self.count("name dialogs")
                    if self.in_game and self.result is None:
                        self.result = "won"
                        self.count("games won")
                elif w.name == MAIN_CAPTION:
                    self.count("message boxes")
        for p, _ in self.popups:
            self.first_seen.setdefault(p.id, now)
        main = self.main_window()
        if main is None:
            raise Failure("the game's main window is gone while the game runs")
        if main.minimised:
            self.minimised_since = self.minimised_since or now
        else:
            self.minimised_since = None
        self.caption = main.name
        self.read_field(main)
        self.follow_games(main)

    def main_window(self):
        for w in self.windows:
            if w.id == self.main.id:
                return w
        return None

    def read_field(self, main):
        _, _, width, height = main.geometry
        columns, rest = divmod(width - EXTRA_W, CELL)
        rows, rest2 = divmod(height - self.menu_h - EXTRA_H, CELL)
        if rest or rest2 or not (7 <= columns <= 35 and 7 <= rows <= 20):
            return  # between two sizes; the next look finds it settled
        if self.field is not None and self.field != (columns, rows):
            self.count("field size changes")
        self.field = (columns, rows)

    def follow_games(self, main):
        """Counts games from the caption, which shows the clock from the first click, and
        results from the banner over the counters."""
        if self.caption.startswith(CLOCK_PREFIX):
            if not self.in_game:
                self.in_game = True
                self.result = None
                self.count("games started")
        elif self.caption == MAIN_CAPTION and self.in_game:
            self.in_game = False
            if self.result is None:
                self.count("games left unfinished")
        if self.in_game and self.result is None and not main.minimised:
            result = self.banner(main)
            if result is not None:
                self.result = result
                self.count("games " + result)

    def banner(self, main):
        """The result banner shown in the middle of the counters' strip: "won", "lost" or
        None."""
        x, y, width, _ = main.geometry
        top = y + self.menu_h
        image = self.screen.grab(x, top, width, STRIP_H)
        if image is None:
            return None
        # The two banners begin alike: only a picture that agrees all but a few pixels counts.
        for result, (w, h, points) in self.banners.items():
            left = x + (width - w) // 2
            row = top + (STRIP_H - h) // 2
            wrong = match_banner(image, points, left, row)
            if wrong is not None and wrong <= 3:
                return result
        return None

    def modal_window(self):
        for w in self.windows:
            if w.modal and not w.minimised:
                return w
        return None

    def other_windows(self):
        return [w for w in self.windows if w.id != self.main.id and not w.modal
                and not w.minimised]

    # --- the hands ---

    def focus(self, window):
        """Brings a window forward with the keyboard, as a click on a task bar would."""
        if window is None:
            return

        def has_focus():
            value = self.screen.prop(self.screen.root, "_NET_ACTIVE_WINDOW", X.AnyPropertyType)
            return value is not None and len(value) and value[0] == window.id

        self.screen.activate(window.xwin)
        self.count("windows activated")
        # Under a modal window the window manager gives the keyboard to the modal one instead.
        wait_for(has_focus, 0.3, 0.01)

    def restore(self, how=None):
        how = how or self.rng.choice(["windowactivate", "windowmap"])
        argv = ["xdotool", how, str(self.main.id)]
        try:
            subprocess.run(argv, env=self.session.env, timeout=20, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            raise Failure("xdotool %s did not return within 20 s" % how) from None
        self.count("restores (xdotool %s)" % how)
        self.note("restore by xdotool " + how)
        wait_for(lambda: not self.screen.minimised(self.main), 5)

    def let_go(self, anywhere=True):
        if self.screen.buttons_held and not anywhere:
            self.screen.move(2, SCREEN[1] - 2)  # off every window and menu
        self.screen.let_go()

    def key(self, name, *modifiers):
        """A key, with modifiers held around it. Enter and Space go to the game only once it is
        sure that no menu is open: a menu opened by the keys before them, from the menu bar
        that kept the keyboard after an Esc, might have its last item highlighted, the one that
        leaves the game. An Esc goes instead."""
        if name in MENU_PICKING_KEYS:
            self.sync()
            if self.screen.popups(self.game.pid):
                name = "Escape"
        self.screen.key(name, *modifiers)
        self.count("keys")

    def type_keys(self, names):
        for name in names:
            modifiers = []
            if self.rng.random() < 0.1:
                modifiers = [self.rng.choice(["Shift_L", "Control_L"])]
            self.key(name, *modifiers)
            self.pause()

    def safe_point(self):
        """A random place on the screen that is not the main window's close box, nor its
        minimise box."""
        main = self.main_window()
        while True:
            x, y = self.rng.randrange(SCREEN[0]), self.rng.randrange(SCREEN[1])
            if main is None:
                return x, y
            mx, my, mw, _ = main.geometry
            left, right, top, _ = main.extents or (1, 1, 20, 1)
            if not (mx + mw + right - 60 <= x <= mx + mw + right and my - top <= y < my):
                return x, y

    # --- gestures ---

    def mouse_at(self, x, y, buttons):
        """Presses and releases buttons at a place: a click, a chord, a drag or a button left
        held for later."""
        s = self.screen
        if s.buttons_held and self.rng.random() < 0.7:
            s.let_go()
        s.move(x, y)
        kind = self.rng.random()
        if kind < 0.55 or len(buttons) == 1:
            b = self.rng.choice(buttons)
            s.press(b)
            self.pause()
            if self.rng.random() < 0.15:
                s.move(x + self.rng.randint(-30, 30), y + self.rng.randint(-30, 30))
            if self.rng.random() < 0.04:
                self.note("button %d left held" % b)
                return  # released by a later gesture
            s.release(b)
            if self.rng.random() < 0.08:  # a double click
                s.press(b)
                s.release(b)
            self.count("clicks")
        else:
            first, second = self.rng.sample(buttons, 2)
            s.press(first)
            self.pause()
            s.press(second)
            self.pause()
            if self.rng.random() < 0.3:
                s.move(x + self.rng.randint(-25, 25), y + self.rng.randint(-25, 25))
            order = [first, second]
            self.rng.shuffle(order)
            for b in order:
                s.release(b)
                self.pause()
            self.count("chords")
        s.d.sync()

    def field_gesture(self):
        main = self.main_window()
        if main is None or self.field is None or main.minimised:
            return self.anywhere_gesture()
        columns, rows = self.field
        fx, fy = main.point(FIELD_LEFT, self.menu_h + FIELD_TOP)
        if self.rng.random() < 0.85:
            x = fx + self.rng.randrange(columns) * CELL + self.rng.randint(1, CELL - 2)
            y = fy + self.rng.randrange(rows) * CELL + self.rng.randint(1, CELL - 2)
        else:  # the field's edges and just past them
            x = fx + self.rng.randint(-4, columns * CELL + 3)
            y = fy + self.rng.randint(-4, rows * CELL + 3)
        weights = self.rng.random()
        if weights < 0.55:
            buttons = [1]
        elif weights < 0.8:
            buttons = [3]
        elif weights < 0.9:
            buttons = [2]
        else:
            buttons = [1, 3]
        self.note("field %s at %d,%d" % (buttons, x - fx, y - fy))
        self.mouse_at(x, y, buttons)
        self.count("field gestures")

    def chord_gesture(self):
        main = self.main_window()
        if main is None or self.field is None or main.minimised:
            return self.anywhere_gesture()
        columns, rows = self.field
        fx, fy = main.point(FIELD_LEFT, self.menu_h + FIELD_TOP)
        x = fx + self.rng.randrange(columns) * CELL + CELL // 2
        y = fy + self.rng.randrange(rows) * CELL + CELL // 2
        self.note("chord at %d,%d" % (x - fx, y - fy))
        s = self.screen
        s.let_go()
        s.move(x, y)
        pair = [1, 3] if self.rng.random() < 0.8 else [1, 2, 3]
        self.rng.shuffle(pair)
        for b in pair:
            s.press(b)
            self.pause()
        self.rng.shuffle(pair)
        for b in pair:
            s.release(b)
            self.pause()
        s.d.sync()
        self.count("chords")
        self.count("field gestures")

    def window_part_gesture(self):
        """The counters, the menu bar, the title bar."""
        main = self.main_window()
        if main is None or main.minimised:
            return self.anywhere_gesture()
        x, y, width, _ = main.geometry
        part = self.rng.random()
        if part < 0.5:
            px, py = x + self.rng.randrange(width), y + self.menu_h + self.rng.randrange(FIELD_TOP)
            self.note("counters at %d,%d" % (px - x, py - y))
            self.mouse_at(px, py, self.rng.choice([[1], [2], [3], [1, 3]]))
        elif part < 0.75:
            # A press on the menu bar may open a menu: one press and release, nothing held.
            px, py = x + self.rng.randrange(width), y + self.rng.randrange(self.menu_h)
            b = self.rng.choice([1, 1, 2, 3])
            self.note("menu bar button %d at %d,%d" % (b, px - x, py - y))
            self.screen.let_go()
            self.screen.click(px, py, b)
            self.count("clicks")
        else:
            left, right, top, _ = main.extents or (1, 1, 20, 1)
            # The caption part of the title bar: not the icon, nor the boxes at its right.
            x0, x1 = x - left + 24, x + width + right - 64
            if x1 <= x0:
                return self.anywhere_gesture()
            px, py = self.rng.randint(x0, x1), y - top + self.rng.randint(3, max(3, top - 3))
            b = self.rng.choice([1, 1, 2, 3])
            self.note("title bar button %d at %d,%d" % (b, px - x, py - y))
            s = self.screen
            s.let_go()
            s.move(px, py)
            s.press(b)
            if b == 1 and self.rng.random() < 0.3:
                s.move(px + self.rng.randint(-30, 30), py + self.rng.randint(-30, 30))
                self.count("window drags")
            s.release(b)
            s.d.sync()
            self.count("clicks")
        self.count("clicks off the field")

    def anywhere_gesture(self):
        x, y = self.safe_point()
        self.note("anywhere at %d,%d" % (x, y))
        self.mouse_at(x, y, self.rng.choice([[1], [2], [3], [1, 3]]))
        self.count("clicks off the field")

    def keys_gesture(self):
        if self.rng.random() < 0.3:
            main = self.main_window()
            if main is not None:
                self.focus(main)
        keys = [self.rng.choice(FIELD_KEYS if self.rng.random() < 0.85 else OTHER_KEYS)
                for _ in range(self.rng.randint(1, 6))]
        self.note("keys " + " ".join(keys))
        self.type_keys(keys)

    def new_game_gesture(self):
        if self.rng.random() < 0.3:
            self.focus(self.main_window())
        self.note("F2")
        self.key("F2")
        self.count("F2 presses")

    def open_menu(self, which):
        """Opens the game menu or the help menu with the mouse or with Alt and its mnemonic;
        True when it opened."""
        main = self.main_window()
        if main is None or main.minimised:
            return False
        s = self.screen
        s.let_go()
        how = self.rng.choice(["mouse", "keys"])
        if how == "keys":
            self.focus(main)
            if which == "game":
                self.key("Cyrillic_I", "Alt_L")
            else:
                self.key("Cyrillic_I", "Alt_L")
                self.sync()
                self.key("Right")
        else:
            s.click(*main.point(self.rng.randint(12, 36) if which == "game" else
                                self.rng.randint(52, 60), self.menu_h // 2))
        self.count("menus opened (%s)" % how)
        self.note("open the %s menu by %s" % (which, how))
        self.observe()
        return bool(self.popups)

    def menu_layout(self, height, items):
        """The middle of each item of a menu of the given items ("-" a separator), from its
        height, or None where the height does not fit the style's measures."""
        separators = items.count("-")
        count = len(items) - separators
        item_h, rest = divmod(height - 2 * separators, count)
        if rest or not 16 <= item_h <= 40:
            return None
        middles, y = [], 0
        for item in items:
            if item == "-":
                y += 2
            else:
                middles.append(y + item_h // 2)
                y += item_h
        return middles, item_h

    def pick_in_menu(self, popup, names, mnemonics, wanted, separators_after):
        """Picks an item of the open menu by its mnemonic or with the mouse."""
        window, (px, py, pw, ph) = popup
        items = []
        for i, name in enumerate(names):
            items.append(name)
            if i in separators_after:
                items.append("-")
        layout = self.menu_layout(ph, items)
        index = names.index(wanted)
        if layout is not None and self.rng.random() < 0.5:
            middles, item_h = layout
            x = px + self.rng.randint(8, pw - 8)
            y = py + middles[index] + self.rng.randint(-(item_h // 4), item_h // 4)
            self.note("pick %s by mouse" % wanted)
            self.screen.click(x, y, 1)
            self.count("clicks")
        else:
            self.note("pick %s by its mnemonic" % wanted)
            self.key(mnemonics[index])

    def game_menu_gesture(self):
        if not self.open_menu("game"):
            return
        popup = self.classify_popup()
        if popup is None or popup[0] != "game":
            return
        choices = [("new", 2), ("novice", 2), ("amateur", 2), ("professional", 1.5),
                   ("custom", 1.5), ("records", 1)]
        wanted = self.rng.choices([c for c, _ in choices], [w for _, w in choices])[0]
        names = [n for n, _ in GAME_MENU]
        self.pick_in_menu(popup[1], names, [m for _, m in GAME_MENU], wanted, {0, 4, 5})
        self.count("menu picks: " + wanted)

    def help_menu_gesture(self):
        if not self.open_menu("help"):
            return
        popup = self.classify_popup()
        if popup is None or popup[0] != "help":
            return
        wanted = self.rng.choice(["rules", "about"])
        self.pick_in_menu(popup[1], [n for n, _ in HELP_MENU], [m for _, m in HELP_MENU],
                          wanted, {0})
        self.count("menu picks: " + wanted)

    def classify_popup(self):
        """Which of the game's menus is open: "game" or "help" under the menu bar, "other"
        (a context menu) elsewhere."""
        main = self.main_window()
        if not self.popups or main is None:
            return None
        popup = self.popups[-1]
        px, py, _, _ = popup[1]
        x, y, _, _ = main.geometry
        if abs(py - (y + self.menu_h)) <= 3 and x - 4 <= px <= x + 100:
            return ("game" if px <= x + 40 else "help"), popup
        return "other", popup

    def popup_gesture(self):
        """Something done while a menu is open: a safe pick, keys that move in it, Esc, or a
        click away from it."""
        kind, popup = self.classify_popup() or ("other", self.popups[-1])
        window, (px, py, pw, ph) = popup
        self.let_go(anywhere=False)
        r = self.rng.random()
        if r < 0.3 and kind in ("game", "help"):
            table = GAME_MENU if kind == "game" else HELP_MENU
            safe = [n for n, _ in table if n != "exit"]
            wanted = self.rng.choice(safe)
            self.pick_in_menu(popup, [n for n, _ in table], [m for _, m in table], wanted,
                              {0, 4, 5} if kind == "game" else {0})
            self.count("menu picks: " + wanted)
        elif r < 0.55:
            keys = [self.rng.choice(["Up", "Down", "Left", "Right", "Escape", "Tab"])
                    for _ in range(self.rng.randint(1, 4))]
            self.note("keys in a menu " + " ".join(keys))
            self.type_keys(keys)
        elif r < 0.8:
            self.note("Esc in a menu")
            self.key("Escape")
        else:
            while True:
                x, y = self.safe_point()
                if not (px - 5 <= x <= px + pw + 5 and py - 5 <= y <= py + ph + 5):
                    break
            self.note("click away from a menu at %d,%d" % (x, y))
            self.screen.click(x, y, self.rng.choice([1, 2, 3]))
            self.count("clicks")

    def shortcut_gesture(self):
        if self.rng.random() < 0.5:
            self.focus(self.main_window())
        if self.rng.random() < 0.5:
            self.note("Alt+R")
            self.key("r", "Alt_L")
            self.count("best players windows asked for")
        else:
            self.note("F1")
            self.key("F1")
            self.count("rules windows asked for")

    def escape_gesture(self):
        main = self.main_window()
        if main is None:
            return
        if self.rng.random() < 0.7:
            self.focus(main)
        self.note("Esc")
        self.key("Escape")
        self.count("Esc presses")
        self.observe()
        main = self.main_window()
        if main is None or not main.minimised:
            return
        self.count("minimised by Esc")
        # A few events while the game is away, then back.
        for _ in range(self.rng.randint(0, 3)):
            self.anywhere_gesture()
        time.sleep(self.rng.uniform(0, 0.5))
        self.restore()

    def dialog_gesture(self, window):
        """Keys and clicks for one of the game's other windows, now and then closing it."""
        if self.rng.random() < 0.6:
            self.focus(window)
        w, h = window.geometry[2], window.geometry[3]
        name = window.name
        r = self.rng.random()
        if name == SIZE_DIALOG:
            if r < 0.45:
                keys = [self.rng.choice(["Tab", "Left", "Right", "Up", "Down", "Prior", "Next",
                                         "Home", "End", "space"])
                        for _ in range(self.rng.randint(1, 8))]
                self.note("size dialog keys " + " ".join(keys))
                self.type_keys(keys)
            elif r < 0.65:
                bar = self.rng.choice([(16, 97), (128, 209)])
                x, y = window.point(self.rng.randint(*bar), self.rng.randint(41, 56))
                self.note("size dialog bar click")
                self.mouse_at(x, y, [1])
            else:
                self.answer(window)
        elif name == NAME_DIALOG:
            if r < 0.5:
                keys = [self.rng.choice(NAME_KEYS) for _ in range(self.rng.randint(1, 24))]
                self.note("name dialog keys " + " ".join(keys))
                self.type_keys(keys)
            else:
                self.answer(window)
        elif name in (RULES, RECORDS) and r < 0.6:
            if self.rng.random() < 0.5:
                keys = [self.rng.choice(["Down", "Up", "Next", "Prior", "Left", "Right", "Tab",
                                         "Home", "End", "space", "Return"])
                        for _ in range(self.rng.randint(1, 5))]
                self.note("%s keys %s" % (name, " ".join(keys)))
                self.type_keys(keys)
            else:
                x, y = window.point(self.rng.randrange(w), self.rng.randrange(h))
                self.note("%s click" % name)
                self.mouse_at(x, y, self.rng.choice([[1], [1], [3], [2]]))
        elif name == ABOUT and r < 0.5:
            if self.rng.random() < 0.5:
                keys = [self.rng.choice(["Tab", "space", "Return", "Left"])
                        for _ in range(self.rng.randint(1, 4))]
                self.note("About keys " + " ".join(keys))
                self.type_keys(keys)
            else:
                x, y = window.point(self.rng.randrange(w), self.rng.randrange(h))
                self.note("About click")
                self.mouse_at(x, y, [1])
        else:
            self.answer(window)

    def answer(self, window):
        """Closes or answers a window of the game: Enter, Esc, its button or its close box."""
        how = self.rng.choice(["Return", "Escape", "button", "close box"])
        if window.name == NAME_DIALOG and self.rng.random() < 0.5:
            how = self.rng.choice(["Return", "button"])  # mostly the winner gives a name
        if window.name in (RULES,) and how in ("Return", "button"):
            how = "Escape"
        if window.name == ABOUT and how == "Return":
            how = "button"  # Enter on a focused link opens it instead
        self.note("answer %s with %s" % (window.name, how))
        if how in ("Return", "Escape"):
            self.focus(window)
            self.key(how)
        elif how == "button":
            w = window.geometry[2]
            places = {SIZE_DIALOG: (256, 24), NAME_DIALOG: (152, 74), ABOUT: (207, 118),
                      RECORDS: (w - 46, 300)}
            if window.name not in places:
                self.focus(window)
                self.key("Return")
            else:
                self.screen.let_go()
                self.screen.click(*window.point(*places[window.name]))
                self.count("clicks")
        else:
            self.screen.let_go()
            self.screen.click(*window.close_box())
            self.count("clicks")
        self.count("windows answered")

    # --- the watchdog ---

    def watchdog(self):
        """Answers what would stall the run: a modal window or a menu open too long, the game
        minimised, its window pushed off the screen. True when it acted."""
        now = time.monotonic()
        for p, _ in self.popups:
            if now - self.first_seen.get(p.id, now) > MODAL_PATIENCE:
                self.note("watchdog: a menu open too long")
                self.let_go(anywhere=False)
                self.key("Escape")
                self.count("watchdog: menus closed")
                return True
        modal = self.modal_window()
        if modal is not None and now - self.first_seen.get(modal.id, now) > MODAL_PATIENCE:
            if now - self.first_seen[modal.id] > 60:
                raise Failure("the window \"%s\" stays open whatever it is answered"
                              % modal.name)
            self.note("watchdog: answer %s" % modal.name)
            self.answer(modal)
            self.count("watchdog: modal windows answered")
            return True
        if self.minimised_since is not None and now - self.minimised_since > 1.0:
            self.note("watchdog: restore")
            self.restore()
            self.count("watchdog: restores")
            return True
        main = self.main_window()
        if main is not None and not main.minimised:
            x, y, w, h = main.geometry
            if x < 0 or y < 20 or x + w > SCREEN[0] or y + h > SCREEN[1]:
                self.note("watchdog: move the window back")
                self.screen.move_window(self.main, (SCREEN[0] - w) // 2, (SCREEN[1] - h) // 2)
                self.count("watchdog: windows moved back")
                return True
        return False

    # --- the run ---

    def step(self):
        self.rng = random.Random(self.plan.getrandbits(64))
        self.observe()
        if self.watchdog():
            return
        if self.popups:
            self.popup_gesture()
            return
        modal = self.modal_window()
        if modal is not None and self.rng.random() < 0.6:
            self.dialog_gesture(modal)
            return
        others = self.other_windows()
        if others and self.rng.random() < 0.12:
            self.dialog_gesture(self.rng.choice(others))
            return
        gestures = [(self.field_gesture, 40), (self.chord_gesture, 8),
                    (self.window_part_gesture, 10), (self.anywhere_gesture, 4),
                    (self.keys_gesture, 12), (self.new_game_gesture, 4),
                    (self.game_menu_gesture, 6), (self.help_menu_gesture, 2),
                    (self.shortcut_gesture, 3), (self.escape_gesture, 2),
                    (self.wait_gesture, 1.5), (self.careful_game, 0.7)]
        gesture = self.rng.choices([g for g, _ in gestures], [w for _, w in gestures])[0]
        gesture()
        self.count("gestures")

    def careful_game(self):
        """A novice game played with care to its end, reading the field off the screen: the
        cells that cannot hide a mine are opened, the ones that must are marked with the mine's
        kind, and only where nothing is certain the least likely cell is opened. Most of these
        games are won, and a won game asks for the winner's name."""
        main = self.settle()
        self.key("Cyrillic_I", "Alt_L")
        self.observe()
        if not self.popups:
            return
        self.key("Cyrillic_EN")
        self.count("menu picks: novice")
        self.observe()
        main = self.main_window()
        if self.field != (8, 8) or self.caption != MAIN_CAPTION:
            return
        self.count("careful games")
        self.note("a careful novice game")
        columns, rows = self.field
        image = self.field_image(main)
        if image is None:
            return
        i = ((CELL // 2) * image.width + CELL // 2) * 4
        face = image.data[i:i + 3]  # the middle of a closed tile is the face colour
        marks = {}
        last = None
        target = (columns // 2, rows // 2)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if target is not None:
                self.click_cell(main, target, 1)
            self.observe()
            main = self.main_window()
            if (self.result is not None or self.modal_window() is not None or self.popups
                    or main.minimised or self.field != (columns, rows)):
                break
            # The game paints a little after it has taken the clicks: the field is read once it
            # has changed and holds still.
            # A mark does not show in what is read; a move that opened nothing while it marked
            # nothing has not been taken yet.
            cells = None
            for _ in range(10):
                image = self.settled_field_image(main)
                cells = image and read_field(image, columns, rows, face, self.glyphs)
                if (cells, len(marks)) != last:
                    break
                time.sleep(0.05)
            if not cells:
                self.note("the field cannot be read")
                break
            if last is None:
                # The first click of a game never finds a mine: the clicked cell is open now.
                missed = missed_click(image, columns, rows, face, (columns // 2, rows // 2))
                if missed:
                    self.problem(missed + ", the first click of a game")
                    self.save_image(image, "missed-click.ppm")
                    break
            if (cells, len(marks)) == last:
                self.note("the field stays as it was")
                break
            last = (cells, len(marks))
            moves = Deduction(columns, rows, cells, marks).moves()
            if moves is None:
                self.note("no deduction")
                break
            free, mines, guess = moves
            target = None
            for cell in free:
                self.click_cell(main, cell, 1)
            for cell, power in mines.items():
                marks[cell] = power
                for _ in range(power):  # none, mini, mid, big: one step a right click
                    self.click_cell(main, cell, 3)
            if not free and not mines:
                if guess is None:
                    break
                risk, target = guess
                self.note("a guess at %d,%d: a mine there one time in %.1f"
                          % (target + (1 / risk if risk else float("inf"),)))
                self.count("careful guesses")
        self.note("the careful game ends: %s" % (self.result or "unfinished"))
        if self.result == "won":
            self.count("careful games won")

    def click_cell(self, main, cell, button):
        """A click in the middle of a cell, taken by the game before the mouse moves on: Qt
        reports a release at the place of a motion that follows it at once, so a quick move
        away would open the cell moved to."""
        x, y = main.point(FIELD_LEFT + cell[0] * CELL + CELL // 2,
                          self.menu_h + FIELD_TOP + cell[1] * CELL + CELL // 2)
        self.screen.click(x, y, button)
        self.count("clicks")
        self.sync()

    def wait_gesture(self):
        seconds = self.rng.uniform(0.2, 1.5)
        self.note("wait %.1f s" % seconds)
        time.sleep(seconds)

    def run(self):
        deadline = time.monotonic() + self.seconds
        while time.monotonic() < deadline:
            self.step()
            self.pause(0, 0.02)

    # --- the end ---

    def settle(self):
        """Closes every other window and menu and brings the main window back."""
        self.let_go(anywhere=False)
        tries = {}
        for _ in range(80):
            self.observe()
            if self.popups:
                self.key("Escape")
                continue
            main = self.main_window()
            target = self.modal_window() or next(iter(self.other_windows()), None)
            if target is not None:
                n = tries[target.id] = tries.get(target.id, 0) + 1
                if n % 3 == 0:
                    self.screen.click(*target.close_box())
                else:
                    self.focus(target)
                    self.key("Return" if target.name == NAME_DIALOG and n == 1
                                    else "Escape")
                time.sleep(0.1)
                continue
            if main.minimised:
                self.restore("windowactivate")
                continue
            self.focus(main)
            return main
        raise Failure("the game's other windows cannot be closed at the end of the run")

    def field_image(self, main):
        columns, rows = self.field
        x, y = main.point(FIELD_LEFT, self.menu_h + FIELD_TOP)
        return self.screen.grab(x, y, columns * CELL, rows * CELL)

    def settled_field_image(self, main):
        """The field once two looks a moment apart agree."""
        image = self.field_image(main)
        for _ in range(20):
            time.sleep(0.02)
            again = self.field_image(main)
            if image is not None and again is not None and again.data == image.data:
                return again
            image = again
        return None

    def save_image(self, image, name):
        """A picture for a look after a failure, as a PPM file beside the logs."""
        if image is None:
            return
        pixels = bytearray()
        for i in range(0, image.width * image.height * 4, 4):
            pixels += bytes((image.data[i + 2], image.data[i + 1], image.data[i]))
        with open(os.path.join(self.session.logs, name), "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (image.width, image.height) + bytes(pixels))

    def check_answers(self):
        """The game still plays: F2 gives a new game, a click opens a cell of it on the
        screen and starts the clock, and the clock ticks in the caption."""
        main = self.settle()
        self.key("F2")
        self.count("F2 presses")
        self.observe()
        caption = wait_for(lambda: self.screen.name(self.main) == MAIN_CAPTION, 10)
        if not caption:
            raise Failure("F2 gave no new game: the caption is still \"%s\""
                          % self.screen.name(self.main))
        self.observe()
        main = self.main_window()
        before = self.settled_field_image(main)
        if before is None:
            raise Failure("the field of a new game does not hold still on the screen")
        i = ((CELL // 2) * before.width + CELL // 2) * 4
        face = before.data[i:i + 3]  # the middle of a closed tile is the face colour
        columns, rows = self.field
        target = (columns // 2, rows // 2)
        x, y = main.point(FIELD_LEFT + target[0] * CELL + CELL // 2,
                          self.menu_h + FIELD_TOP + target[1] * CELL + CELL // 2)
        self.screen.click(x, y, 1)
        self.observe()
        started = wait_for(
            lambda: (self.screen.name(self.main) or "").startswith(CLOCK_PREFIX), 10)
        changed = wait_for(lambda: (lambda after: after is not None and after.data != before.data
                                    and after)(self.field_image(main)), 10)
        self.save_image(before, "field-before-click.ppm")
        self.save_image(changed or self.field_image(main), "field-after-click.ppm")
        if not started:
            raise Failure("a click on the field started no clock: the caption is \"%s\""
                          % self.screen.name(self.main))
        if not changed:
            raise Failure("a click on the field changed nothing on the screen")
        # The first click of a game never finds a mine: the clicked cell is open now.
        missed = missed_click(self.settled_field_image(main), columns, rows, face, target)
        if missed:
            self.problem(missed + ", in the new game at the end of the run")
        first = self.screen.name(self.main)
        if not wait_for(lambda: self.screen.name(self.main) != first, 5):
            raise Failure("the clock does not tick: the caption stays \"%s\"" % first)
        say("the game still answers: F2, a click that opened the field (%s, then \"%s\")"
            % (first, self.screen.name(self.main)))
        self.observe()
        return self.field

    def close(self):
        """Leaves the game as a player does, by its close box or Alt+X, and waits for its end,
        leak check included."""
        ways = ["close box", "Alt+X"]
        self.rng.shuffle(ways)
        for way in ways:
            main = self.settle()
            if way == "close box":
                self.screen.click(*main.close_box())
            else:
                self.key("x", "Alt_L")
            if way == "close box":
                self.count("clicks")
            if wait_for(lambda: self.game.poll() is not None
                        or not self.screen.viewable(self.main), 15):
                say("closed by its " + way)
                break
            say("the game is still open after its %s" % way)
        else:
            raise Failure("the game does not close, neither by its close box nor by Alt+X")
        deadline = time.monotonic() + 180
        while self.game.poll() is None and time.monotonic() < deadline:
            # The game tells of a failed save of its settings in a message box before it goes.
            for xwin in self.screen.clients():
                if self.screen.pid(xwin) == self.game.pid and self.screen.viewable(xwin):
                    name = self.screen.name(xwin)
                    self.screen.activate(xwin)
                    self.screen.key("Return")
                    raise Failure("the game showed the window \"%s\" as it closed" % name)
            time.sleep(0.2)
        if self.game.poll() is None:
            raise Failure("the game's process is still there 180 s after its window closed")
        return self.game.returncode


def missing_tools():
    return [tool for tool in ("Xvfb", "openbox", "xdotool") if shutil.which(tool) is None]


def seeded_records(rng, play):
    """Starts the game with no records file, an empty one or one with entries."""
    corpus = os.path.join(REPO, "fuzz", "corpus", "records")
    choice = rng.choice([None, "empty.dat", "records.dat"])
    if choice is None or not os.path.exists(os.path.join(corpus, choice)):
        return None
    target = os.path.join(play, "Hiscore.dat")
    shutil.copyfile(os.path.join(corpus, choice), target)
    with open(target, "rb") as f:
        return choice, f.read()


def figures(soak, screen, started, seed):
    c = soak.counts
    lines = ["seed %d, %.0f s of random input, %.0f s in all" % (
        seed, soak.seconds, time.monotonic() - started),
        "%d input events sent in %d gestures (%d clicks, %d chords, %d keys)" % (
            screen.events, c.get("gestures", 0), c.get("clicks", 0), c.get("chords", 0),
            c.get("keys", 0)),
        "%d games started: %d won, %d lost, %d left unfinished; %d of them played with care, "
        "%d of those won; %d F2 presses" % (
            c.get("games started", 0), c.get("games won", 0), c.get("games lost", 0),
            c.get("games left unfinished", 0), c.get("careful games", 0),
            c.get("careful games won", 0), c.get("F2 presses", 0)),
        "menu picks: " + ", ".join("%s %d" % (name, c.get("menu picks: " + name, 0))
                                   for name, _ in GAME_MENU[:-1] + HELP_MENU),
        "%d field size changes, %d modal windows opened (%d name dialogs, %d message boxes), "
        "%d windows answered (%d by the watchdog)" % (
            c.get("field size changes", 0), c.get("modal windows opened", 0),
            c.get("name dialogs", 0), c.get("message boxes", 0), c.get("windows answered", 0),
            c.get("watchdog: modal windows answered", 0)),
        "%d minimised by Esc, %d restores, %d menus closed by the watchdog, %d window drags, "
        "%d windows moved back" % (
            c.get("minimised by Esc", 0),
            c.get("restores (xdotool windowactivate)", 0) + c.get("restores (xdotool windowmap)",
                                                                   0),
            c.get("watchdog: menus closed", 0), c.get("window drags", 0),
            c.get("watchdog: windows moved back", 0))]
    for line in lines:
        say(line)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    missing = missing_tools()
    if missing:
        say("skipped: %s missing (scripts/setup installs them)" % ", ".join(missing))
        return 0
    if not os.access(program, os.X_OK):
        say("no program at " + program)
        return 1
    seconds = float(os.environ.get("KELVARO_SOAK_SECONDS", "60"))
    seed_text = os.environ.get("KELVARO_SOAK_SEED", "")
    seed = int(seed_text) if seed_text else int.from_bytes(os.urandom(4), "little")
    say("seed %d (KELVARO_SOAK_SEED=%d plays this run again), %g s of input, program %s"
        % (seed, seed, seconds, program))
    rng = random.Random(seed)
    # A run stopped from outside still stops what it started and says what it saw.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    started = time.monotonic()
    failed = []
    session = Session(program, lambda: bool(failed))
    soak = None
    screen = None
    try:
        session.start_display()
        screen = Screen(session.env["DISPLAY"])
        screen.d.set_error_handler(lambda *args: None)
        screen.prepare_keyboard(EXTRA_KEYS)
        seeded = seeded_records(rng, session.play)
        say("records file at the start: " + (seeded[0] if seeded else "none"))
        session.start_game()
        soak = Soak(session, screen, rng, seconds)
        soak.find_main_window()
        soak.run()
        field = soak.check_answers()
        status = soak.close()
        failed.extend(soak.problems)
        if status != 0:
            failed.append("the game exited with status %d" % status)
        for name, text in session.sanitizer_reports():
            failed.append("a sanitizer report in %s:\n%s" % (name, text))
        problem = settings_problem(
            os.path.join(session.env["XDG_CONFIG_HOME"], "Tovrenik", "Kelvaro.conf"), field)
        if problem:
            failed.append("the settings file: " + problem)
        records = os.path.join(session.play, "Hiscore.dat")
        if os.path.exists(records):
            problem = records_file_problem(records)
            if problem:
                failed.append("the records file: " + problem)
            else:
                with open(records, "rb") as f:
                    data = f.read()
                if seeded and data != seeded[1] and not soak.counts.get("name dialogs"):
                    failed.append("the records file changed though no game asked for a name")
                entries = sum(1 for i in range(32, 1472, 48) if any(data[i:i + 48]))
                say("records file at the end: sound, %d entries%s" % (
                    entries, "" if seeded and data == seeded[1] else ", written by the game"))
        if os.path.exists(session.links_log):
            with open(session.links_log, encoding="utf-8", errors="replace") as f:
                say("links opened from the About window: %d" % len(f.readlines()))
    except Failure as e:
        failed.append(str(e))
        if soak is not None:
            failed.extend(soak.problems)
        if session.game is not None and session.game.poll() is not None:
            for name, text in session.sanitizer_reports():
                failed.append("a sanitizer report in %s:\n%s" % (name, text))
    finally:
        if soak is not None and screen is not None:
            figures(soak, screen, started, seed)
        if failed and soak is not None:
            say("the last gestures:\n    " + "\n    ".join(soak.recent))
        if failed:
            say("the game's terminal:\n" + session.tail("kelvaro.log"))
        session.stop()
    if failed:
        for problem in failed:
            say("FAILED: " + problem)
        say("logs kept in %s; KELVARO_SOAK_SEED=%d plays the run again" % (session.home, seed))
        return 1
    say("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
