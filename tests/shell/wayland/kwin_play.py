#!/usr/bin/env python3
# The game natively on Wayland under KWin, headless: back from Esc where it was, keys after a menu.
"""Starts KWin headless (its virtual backend, with Xwayland) on a session bus of its own, runs the
game in it as a Plasma user would (no platform named, DISPLAY and WAYLAND_DISPLAY both set),
plays it with KWin's fake input (fake_input) and reads its windows through KWin scripts.

It checks that:

- natively, the game maps no piece of the GPU stack (Mesa, LLVM), and its peak memory is within
  1.1 times that of the same game through Xwayland;
- the game's window is a native Wayland one, not an X11 one through Xwayland, and KWin draws
  its title bar: the window has a border, and its frame is taller than its client area;
- a click on the menu bar's "Игра" opens the menu, Esc closes it, and the field's keys work
  right away: Space opens the keyboard cursor's cell and the caption's clock ("Время: N")
  starts, and the next Esc is the game's own, which minimises it;
- the title bar shows the running clock (a screenshot through KWin's ScreenShot2, where KWin
  takes screenshots: KWin 6 only when compositing with OpenGL);
- back from Esc, the game is where the player left it: the main window was moved, the rules were
  opened (F1) and the main window given the keyboard, Esc minimised the game and took the rules
  off the screen; brought back as the task bar would (unminimised and activated), the main
  window is at the place it was moved to, the rules window is back at its place, the windows
  lie in the order they lay in before Esc, the main window is the active one, the clock runs
  on, and the rules are still the main window's child: minimising the main window minimises
  them too.
- KWin's own minimise (as its task bar or title bar's button does it) and a switch to another
  virtual desktop each hold the clock for 5 s, the rules going with the main window: KWin tells
  the game that its window left the screen; back, the clock runs on and the main window is the
  active one.
The checks after the return are each reported, so that one fault does not hide the others.

kwin_play.py PROGRAM QT_PLUGIN_FOLDER SHOTS_FOLDER FAKE_INPUT
Exits 77 when kwin_wayland, dbus-daemon, setpriv, python3-gi, Qt's wayland platform or
fake_input is missing."""

import json
import os
import re
import subprocess
import sys
import threading
import time

from compositor_session import FAKE_INPUT_MISSING, FOLDERS, X11_SOCKETS, Failure, Needs, Picture, \
    Session, StepTool, end, play_session, x_sockets_folder

try:
    import gi

    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib
except (ImportError, ValueError):
    Gio = None

START_WAIT = 45  # s for KWin and the game's window; a build with the sanitizers starts slowly
STEP_WAIT = 15  # s for a window, a place or a caption to change after a step
SETTLED_WAIT = 5  # s for a change once the windows have come back and settled
AWAY_FOR = 5  # s the clock must hold while KWin has the game off the screen
ESC_AWAY_FOR = 1  # s it must hold after Esc, once settled, before the game is brought back
CLOCK = re.compile(r"^Время: (\d+)$")
RULES = "Правила игры"
SOCKET = "kelvaro-kwin"
SCREEN = (1024, 768)
# Where the test moves the main window, far from the centre that KWin places it at, and the
# rules window, off the main window.
MOVED_TO = (40, 60)
RULES_MOVED_TO = (600, 100)
# The main window's client area: the menu bar, then the counters, then the field of 20 px cells
# 5 px from the left and 40 px below the menu bar; a new game's field is 8 x 8.
MENU_BAR = 20  # px, about
FIRST_TITLE = 20  # px from the left of the menu bar to the middle of "Игра"
CELL = 20
FIELD_AT = (5, 40)
NOVICE = (8, 8)
TITLE_BAR = 16  # px at least that KWin's decoration adds above the client area
# The libraries of the GPU stack: Mesa's EGL and GLX, its drivers and LLVM. Natively under a
# compositor that draws the title bars, the game draws nothing with them and maps none.
GPU_STACK = re.compile(r"/(libEGL_mesa|libGLX_mesa|libgallium|libLLVM|libglapi|libgbm|"
                       r"[a-z0-9]+_dri)[-.][^/]*$|/dri/")
MEMORY_LIMIT = 1.1  # the game's peak memory natively, at most, against its own through Xwayland
SETTLE = 1  # s after the main window appears, for the first paint to be part of the peak
# The programs needed and the Debian packages that bring them.
TOOLS = {"kwin_wayland": "kwin-wayland", "dbus-daemon": "dbus", "setpriv": "util-linux"}
# A KWin script's report: one line in KWin's log, after a mark of its own.
REPORTED = "js: %s "
# What a script knows of the windows: the functions that the test's scripts share. KWin 6 lists
# the windows by windowList() and has the active one in activeWindow, KWin 5 by clientList() and
# in activeClient; each script asks for what the running KWin has.
SCRIPT_HEAD = """
function windowList() {
    return workspace.windowList ? workspace.windowList() : workspace.clientList();
}
function isActive(c) {
    return ("activeWindow" in workspace ? workspace.activeWindow : workspace.activeClient) === c;
}
function activate(c) {
    if ("activeWindow" in workspace) {
        workspace.activeWindow = c;
    } else {
        workspace.activeClient = c;
    }
}
function rect(r) { return {x: r.x, y: r.y, width: r.width, height: r.height}; }
function about(c) {
    return {id: c.internalId.toString(), caption: c.caption, frame: rect(c.frameGeometry),
            client: rect(c.bufferGeometry), minimized: c.minimized, popup: c.popupWindow,
            x11: "windowId" in c, noBorder: c.noBorder, stacking: c.stackingOrder,
            parent: c.transientFor ? c.transientFor.internalId.toString() : null,
            active: isActive(c)};
}
function byId(id) {
    var all = windowList();
    for (var i = 0; i < all.length; i++) {
        if (all[i].internalId.toString() === id) {
            return all[i];
        }
    }
    return null;
}
"""
SCRIPT_TAIL = """
var windows = [];
var all = windowList();
for (var i = 0; i < all.length; i++) {
    if (all[i].pid === %d) {
        windows.push(about(all[i]));
    }
}
print("%s " + JSON.stringify(windows));
"""


class KWinBus:
    """The session bus as a KWin test talks to KWin over it, for a session whose bus address is
    in self.bus."""

    connection = None  # to the session bus, once asked

    def bus_connection(self):
        if self.connection is None:
            self.connection = Gio.DBusConnection.new_for_address_sync(
                self.bus, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        return self.connection

    def call(self, name, path, interface, method, signature=None, values=(), fds=None):
        parameters = GLib.Variant(signature, values) if signature else None
        answer, _ = self.bus_connection().call_with_unix_fd_list_sync(
            name, path, interface, method, parameters, None, Gio.DBusCallFlags.NONE,
            STEP_WAIT * 1000, fds, None)
        return answer.unpack() if answer is not None else ()


class KWinSession(KWinBus, Session):
    """KWin and the game on a session bus of their own, in a folder of their own."""

    poll_every = 0.2

    def __init__(self, tools, plugins, shots):
        super().__init__("kelvaro-kwin-", tools=tools, plugins=plugins, shots=shots,
                         folders=FOLDERS + ("scripts",))
        self.display = None  # Xwayland's, once it is there

    def start(self):
        """A session bus, then KWin on it, once it takes scripts."""
        self.start_bus(START_WAIT)
        # KWin 6 makes its X display's socket only in an existing /tmp/.X11-unix, which the
        # system makes at boot and an X server makes when it is missing; so does the test.
        x_sockets_folder()
        self.start_kwin(SOCKET, SCREEN, "--xwayland", KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1",
                        QT_LOGGING_RULES="kwin_scripting=true")
        self.until("KWin's socket and its scripting on the bus", lambda: os.path.exists(
            os.path.join(self.runtime, SOCKET)) and self.bus_connection() and self.has_scripting())
        self.display = self.until("Xwayland", self.xwayland_display)

    def has_scripting(self):
        owner = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", "(s)", ("org.kde.KWin",))
        return owner[0] and self.call("org.kde.KWin", "/Scripting",
                                      "org.freedesktop.DBus.Introspectable", "Introspect")

    def xwayland_display(self):
        """The X display that KWin serves through Xwayland: the one whose socket KWin itself
        listens on. KWin 5 starts Xwayland at once, KWin 6 only when the first X client connects
        to that socket, so the socket is there first either way."""
        sockets = set()
        try:
            folder = "/proc/%d/fd" % self.compositor.pid
            for fd in os.listdir(folder):
                found = re.match(r"^socket:\[(\d+)\]$", os.readlink(os.path.join(folder, fd)))
                if found:
                    sockets.add(found.group(1))
            with open("/proc/net/unix") as table:
                lines = table.read().splitlines()[1:]
        except OSError:
            return None
        for line in lines:
            # Num RefCount Protocol Flags Type St Inode Path
            fields = line.split()
            if len(fields) >= 8 and fields[6] in sockets:
                found = re.match(r"^@?%s/X(\d+)$" % re.escape(X11_SOCKETS), fields[7])
                if found:
                    return ":" + found.group(1)
        return None

    def until(self, what, probe, seconds=START_WAIT, seen=lambda: "", needs=()):
        """As a session waits, KWin's errors on the bus counting as nothing found."""
        return super().until(what, probe, seconds, seen, needs, ignore=(GLib.Error,))

    def start_game(self, program, **chosen):
        """The game as a Plasma user starts it: the platform left to Qt unless chosen, a
        Wayland and an X11 display both there, the records file in the current folder, one of
        the test's own."""
        self.game = self.spawn("kelvaro", [program], env=self.env(
            WAYLAND_DISPLAY=SOCKET, DISPLAY=self.display, XDG_SESSION_TYPE="wayland",
            XDG_CURRENT_DESKTOP="KDE", KDE_FULL_SESSION="true", QT_PLUGIN_PATH=self.plugins,
            **chosen))

    def end_game(self):
        end(self.game, STEP_WAIT)


class KWin:
    """What the test asks of KWin: scripts that look at and handle the game's windows, and
    screenshots."""

    count = 0  # the scripts run so far, by every KWin of the test: each has a name of its own

    def __init__(self, session):
        self.session = session
        self.shooting = None  # whether KWin takes screenshots here, once asked

    def script(self, body):
        """Runs a script of body and the listing of the game's windows after it; the windows."""
        KWin.count += 1
        name = "kelvaro%d" % KWin.count
        mark = "kelvaro-windows-%d" % KWin.count
        path = os.path.join(self.session.path("scripts"), name + ".js")
        with open(path, "w", encoding="utf-8") as script:
            script.write(SCRIPT_HEAD + body + SCRIPT_TAIL % (self.session.game.pid, mark))
        number = self.session.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                   "loadScript", "(ss)", (path, name))[0]
        try:
            # KWin 5.27 puts a loaded script at /NUMBER, later ones at /Scripting/ScriptNUMBER.
            for where in ("/%d" % number, "/Scripting/Script%d" % number):
                try:
                    self.session.call("org.kde.KWin", where, "org.kde.kwin.Script", "run")
                    break
                except GLib.Error:
                    continue
            else:
                raise Failure("KWin took the script %s but has no object to run it" % path)
            line = self.session.until("the report of KWin's script %s" % name,
                                      lambda: self.report(mark), STEP_WAIT)
        finally:
            self.session.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                              "unloadScript", "(s)", (name,))
        return json.loads(line)

    def report(self, mark):
        with open(self.session.path("kwin.log"), "rb") as log:
            for line in log.read().decode(errors="replace").splitlines():
                if line.startswith(REPORTED % mark):
                    return line[len(REPORTED % mark):]
        return None

    def windows(self):
        return self.script("")

    def until(self, what, test, seconds=STEP_WAIT):
        """The game's windows once test finds what it looks for in them."""
        return self.session.until_windows(what, self.windows, test, seconds, describe,
                                          needs=[self.session.game])

    def takes_screenshots(self):
        """Whether KWin offers its ScreenShot2 interface. KWin 6's screenshot effect runs only
        where KWin composites with OpenGL, which a machine without a render device lacks; KWin 5
        takes screenshots with QPainter too. Where the effect can run, the interface has to come."""
        if self.shooting is None:
            def offered():
                nodes = self.session.call("org.kde.KWin", "/org/kde/KWin",
                                          "org.freedesktop.DBus.Introspectable", "Introspect")[0]
                return '<node name="ScreenShot2"/>' in nodes
            self.shooting = offered() or self.session.call(
                "org.kde.KWin", "/Effects", "org.kde.kwin.Effects", "isEffectSupported", "(s)",
                ("screenshot",))[0]
            if self.shooting:
                self.session.until("KWin's ScreenShot2 interface", offered, STEP_WAIT)
            else:
                print("no screenshots: KWin's screenshot effect does not run with the "
                      "compositing it has here (no OpenGL)")
        return self.shooting

    def screenshot(self, name):
        """The screen as a PNG file in the session's folder and in the shots folder, where KWin
        takes screenshots."""
        if not self.takes_screenshots():
            return
        readable, writable = os.pipe()
        fds = Gio.UnixFDList.new()
        fds.append(writable)
        os.close(writable)
        received = []

        def read():
            chunks = []
            while True:
                chunk = os.read(readable, 1 << 20)
                if not chunk:
                    break
                chunks.append(chunk)
            received.append(b"".join(chunks))

        reader = threading.Thread(target=read)
        reader.start()
        try:
            about = self.session.call("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                      "org.kde.KWin.ScreenShot2", "CaptureActiveScreen",
                                      "(a{sv}h)", ({}, 0), fds)[0]
        finally:
            for fd in fds.steal_fds():  # the list's own copy of the pipe's end
                os.close(fd)
            reader.join(STEP_WAIT)
            os.close(readable)
        if not received:
            raise Failure("KWin's screenshot never ended")
        self.session.keep(name, picture_of(received[0], about))


def picture_of(raw, about):
    """KWin's raw screenshot, 32 bits a pixel as QImage lays them out."""
    width, height, stride, layout = (about["width"], about["height"], about["stride"],
                                     about["format"])
    # QImage::Format_RGB32, ARGB32 and ARGB32_Premultiplied: B, G, R, A in memory.
    if about.get("type") != "raw" or layout not in (4, 5, 6) or len(raw) < stride * height:
        raise Failure("KWin's screenshot is not one this test reads: %s" % about)
    rows = []
    for y in range(height):
        row = raw[y * stride:y * stride + 4 * width]
        pixels = bytearray(3 * width)
        pixels[0::3], pixels[1::3], pixels[2::3] = row[2::4], row[1::4], row[0::4]
        rows.append(bytes(pixels))
    return Picture(b"".join(rows), width, height)


def peak_kib(pid):
    """The peak resident memory of a running process (VmHWM)."""
    with open("/proc/%d/status" % pid) as status:
        found = re.search(r"^VmHWM:\s+(\d+) kB$", status.read(), re.M)
    return int(found.group(1))


def platform_of(pid):
    """The Qt platform a process runs on, by the plugin it loaded: "xcb", "wayland" or None."""
    with open("/proc/%d/maps" % pid) as maps:
        for line in maps:
            found = re.search(r"/platforms/libq(xcb|wayland)[-.]", line)
            if found:
                return found.group(1)
    return None


def gpu_libraries(pid):
    """The pieces of Mesa and LLVM a process maps."""
    with open("/proc/%d/maps" % pid) as maps:
        return sorted({line.split()[-1] for line in maps if GPU_STACK.search(line)})


class Lightness:
    """The game natively under KWin against the same game through Xwayland: no GPU stack, and
    peak memory within MEMORY_LIMIT of X11's, each read once the main window is up and has
    settled."""

    def __init__(self, session, program):
        self.session = session
        self.program = program
        self.kwin = KWin(session)

    def settled_peak(self, x11):
        self.kwin.until("the game's window through %s" % ("Xwayland" if x11 else "Wayland"),
                        lambda ws: any(w["caption"] == "Kelvaro" for w in ws), START_WAIT)
        platform = platform_of(self.session.game.pid)
        if platform != ("xcb" if x11 else "wayland"):
            raise Failure("the game runs on Qt's platform %s" % platform)
        time.sleep(SETTLE)
        return peak_kib(self.session.game.pid)

    def measure(self):
        self.session.start_game(self.program, QT_QPA_PLATFORM="xcb")
        x11 = self.settled_peak(True)
        self.session.end_game()
        self.session.start_game(self.program)
        native = self.settled_peak(False)
        print("peak memory: %d KiB natively, %d KiB through Xwayland (%.2f, limit %.2f)"
              % (native, x11, native / x11, MEMORY_LIMIT))
        mapped = gpu_libraries(self.session.game.pid)
        if mapped:
            raise Failure("the game maps the GPU stack natively under KWin: " + ", ".join(mapped))
        if native > MEMORY_LIMIT * x11:
            raise Failure("the game natively under KWin takes %d KiB at its peak, more than "
                          "%.1f times its %d KiB through Xwayland" % (native, MEMORY_LIMIT, x11))


class Play:
    def __init__(self, session, keys):
        self.session = session
        self.kwin = KWin(session)
        self.input = keys
        self.main = None  # KWin's id of the game's main window
        self.failures = []

    def until(self, what, test, seconds=STEP_WAIT):
        """The game's windows once test finds what it looks for in them."""
        return self.kwin.until(what, test, seconds)

    def check(self, what, test, seconds=STEP_WAIT):
        """As until, but a failure is noted and the play goes on."""
        try:
            return self.until(what, test, seconds)
        except Failure as failure:
            self.failure(str(failure))
            return None

    def failure(self, what):
        self.failures.append(what)
        print("FAILED:", what)

    def main_window(self, windows):
        found = next((w for w in windows if w["id"] == self.main), None)
        if found is None:  # a window made anew by the game
            found = next((w for w in windows if not w["popup"] and w["parent"] is None and (
                w["caption"] == "Kelvaro" or CLOCK.match(w["caption"]))), None)
            if found is not None:
                print("the game's main window is a new one to KWin")
                self.main = found["id"]
        return found

    def rules_window(self, windows):
        return next((w for w in windows if w["caption"] == RULES), None)

    def seconds(self, windows):
        main = self.main_window(windows)
        match = CLOCK.match(main["caption"]) if main else None
        return int(match.group(1)) if match else None

    def on_main(self, action):
        """A script that does action (JavaScript, with the main window as c) to the main
        window."""
        return self.kwin.script('var c = byId("%s"); if (c) { %s }' % (self.main, action))

    def key(self, keys):
        self.input.do("key " + keys)

    def click(self, at):
        self.input.do("move %d %d click left move %d %d" % (at + (SCREEN[0] - 2, SCREEN[1] - 2)))

    def shot(self, name):
        self.kwin.screenshot(name)

    def started(self):
        """The game's main window, native and with KWin's title bar."""
        main = self.until('the game\'s window "Kelvaro"', lambda ws: next(
            (w for w in ws if w["caption"] == "Kelvaro" and not w["minimized"]), None), START_WAIT)
        self.main = main["id"]
        print("the game's window:", main["frame"], "its client area:", main["client"])
        # KWin 6 tells its scripts no X11 window id; the platform Qt loaded tells either way.
        if main["x11"] or platform_of(self.session.game.pid) != "wayland":
            raise Failure("the game runs through Xwayland, not natively on Wayland")
        if main["noBorder"] or main["frame"]["height"] - main["client"]["height"] < TITLE_BAR:
            raise Failure("KWin draws no title bar on the game's window: frame %s, client area %s"
                          % (main["frame"], main["client"]))
        return main

    def menu_then_keys(self):
        """The menu "Игра" opened by a click and closed by Esc; then the field's keys."""
        client = self.main_window(self.kwin.windows())["client"]
        self.click((client["x"] + FIRST_TITLE, client["y"] + MENU_BAR // 2))
        self.until('the menu "Игра" open after a click on the menu bar',
                   lambda ws: any(w["popup"] for w in ws))
        self.shot("kwin_menu.png")
        self.key("escape")
        self.until("the menu closed by Esc", lambda ws: not any(w["popup"] for w in ws))
        self.key("space")  # the cursor's cell; a first opening finds no mine
        after = self.check('the caption "Время: N" after Space, right after the menu closed by Esc',
                           lambda ws: (self.seconds(ws) is not None or
                                       any(w["popup"] for w in ws)) and ws)
        if after and self.seconds(after) is None:
            after = None
            self.failure('Space, right after the menu closed by Esc, opened the menu "Игра" '
                         "again instead of the cursor's cell")
        if after is None:
            # The player's way out: a click on the desktop closes any menu, then a click on the
            # cursor's cell.
            self.click((SCREEN[0] - 2, SCREEN[1] - 2))
            self.until("no menu open", lambda ws: not any(w["popup"] for w in ws))
            self.click((client["x"] + FIELD_AT[0] + CELL // 2,
                        client["y"] + MENU_BAR + FIELD_AT[1] + CELL // 2))
            self.until('the caption "Время: N" after a click on the field',
                       lambda ws: self.seconds(ws) is not None)
            return
        self.key("escape")
        if self.check("the game minimised by the Esc after Space, after the menu closed by Esc",
                      lambda ws: (self.main_window(ws) or {}).get("minimized")) is None:
            self.click_main()  # the player's way out
        else:
            self.on_main("c.minimized = false; activate(c);")
            self.until("the main window back on the screen",
                       lambda ws: not (self.main_window(ws) or {"minimized": True})["minimized"])

    def click_main(self):
        """The keyboard to the main window by a click on it, in the margin left of the field."""
        client = self.main_window(self.kwin.windows())["client"]
        self.click((client["x"] + FIELD_AT[0] // 2, client["y"] + MENU_BAR + FIELD_AT[1] + CELL))
        self.until("the game's main window active after a click on it",
                   lambda ws: (self.main_window(ws) or {}).get("active"))

    def title_bar(self):
        """The running clock in KWin's title bar."""
        windows = self.until("the clock past 0 s in the caption after Space",
                             lambda ws: (self.seconds(ws) or 0) > 0 and ws)
        self.shot("kwin_playing.png")
        main = self.main_window(windows)
        if main["noBorder"]:
            raise Failure("the playing game's window has lost KWin's title bar")
        print("playing:", main["caption"])

    def back_from_esc(self):
        """Esc with the rules open over a moved main window, then back as the task bar would."""
        self.on_main("c.frameGeometry = {x: %d, y: %d, width: c.width, height: c.height};"
                     % MOVED_TO)
        self.until("the main window moved to %d, %d" % MOVED_TO, lambda ws: self.at(
            self.main_window(ws), MOVED_TO))
        self.key("f1")
        rules = self.until("the rules window", lambda ws: (lambda w: w and not w["minimized"] and
                                                         w)(self.rules_window(ws)))
        if rules["parent"] != self.main:
            raise Failure("the rules window is not a child of the main window")
        # The player moves the rules aside, off the main window, and clicks the main window.
        self.kwin.script('var c = byId("%s"); c.frameGeometry = {x: %d, y: %d, width: c.width, '
                         'height: c.height};' % ((rules["id"],) + RULES_MOVED_TO))
        self.until("the rules window moved to %d, %d" % RULES_MOVED_TO,
                   lambda ws: self.at(self.rules_window(ws), RULES_MOVED_TO))
        self.click_main()
        before = self.kwin.windows()
        rules_at = RULES_MOVED_TO
        order = self.order(before)
        print("before Esc: the main window at %d, %d, the rules at %d, %d, %s"
              % (MOVED_TO + rules_at + (order,)))

        self.key("escape")
        gone = self.until("the game minimised by Esc and the rules off the screen", lambda ws: (
            (self.main_window(ws) or {}).get("minimized") and
            (self.rules_window(ws) or {"minimized": True})["minimized"] and ws))
        # The clock holds while the game is away, as the player sees before bringing it back.
        paused = self.held_seconds(ESC_AWAY_FOR)
        if paused is None:
            self.failure("the clock ran on after Esc")
            paused = self.seconds(gone)

        # Back as the task bar brings a window back: unminimised and activated.
        self.on_main("c.minimized = false; activate(c);")
        self.until("the main window back on the screen",
                   lambda ws: not (self.main_window(ws) or {"minimized": True})["minimized"])
        rules = self.check("the rules window back", lambda ws: (
            lambda w: w and not w["minimized"] and w)(self.rules_window(ws)))
        main_back = self.check("the main window back at %d, %d, where the player left it"
                               % MOVED_TO, lambda ws: self.at(self.main_window(ws), MOVED_TO))
        rules_back = None
        # The windows have settled by now, right or wrong.
        if rules:
            rules_back = self.check("the rules window back at %d, %d, where it was" % rules_at,
                                    lambda ws: self.at(self.rules_window(ws), rules_at),
                                    SETTLED_WAIT)
            self.check("the windows in the order they lay in before Esc: %s" % order,
                       lambda ws: self.rules_window(ws) and self.order(ws) == order, SETTLED_WAIT)
        self.check("the main window active",
                   lambda ws: (self.main_window(ws) or {}).get("active"), SETTLED_WAIT)
        self.check("the clock past %s s, running on" % paused,
                   lambda ws: (self.seconds(ws) or 0) > (paused or 0))
        # The places still hold a moment later: a window made anew may come after the first.
        settled = self.kwin.windows()
        if main_back and not self.at(self.main_window(settled), MOVED_TO):
            self.failure("the main window moved away from %d, %d after it came back: %s"
                         % (MOVED_TO + (describe(settled),)))
        elif rules_back and not self.at(self.rules_window(settled), rules_at):
            self.failure("the rules window moved away from %d, %d after it came back: %s"
                         % (rules_at + (describe(settled),)))
        self.shot("kwin_back.png")
        if not rules:
            return
        self.check("the rules window still a child of the main window",
                   lambda ws: (self.rules_window(ws) or {}).get("parent") == self.main,
                   SETTLED_WAIT)
        self.on_main("c.minimized = true;")
        self.until("the main window minimised by KWin",
                   lambda ws: (self.main_window(ws) or {}).get("minimized"))
        self.check("the rules window minimised with the main window",
                   lambda ws: (self.rules_window(ws) or {"minimized": True})["minimized"],
                   SETTLED_WAIT)
        self.on_main("c.minimized = false; activate(c);")

    def away_as_kwin_tells(self):
        """KWin's own minimise and a switch of virtual desktop, with the clock running."""
        version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "kwin-wayland"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 check=False).stdout.decode()
        match = re.match(r"^(?:\d+:)?(\d+)\.", version)
        six = match is not None and int(match.group(1)) >= 6
        print("KWin", version or "of unknown version")
        self.click_main()
        self.until("the rules window open", lambda ws: self.rules_window(ws))
        # KWin 6 names its desktops by objects, KWin 5 by numbers from 1.
        other, first = ("workspace.desktops[1]", "workspace.desktops[0]") if six else ("2", "1")
        count = "workspace.desktops.length" if six else "workspace.desktops"
        ways = [("minimised by KWin", "c.minimized = true;", "c.minimized = false; activate(c);"),
                ("left on another virtual desktop",
                 "if (%s < 2) workspace.createDesktop(1, 'two'); workspace.currentDesktop = %s;"
                 % (count, other), "workspace.currentDesktop = %s; activate(c);" % first)]
        for how, away, back in ways:
            start = self.until("the clock running before the game is %s" % how,
                               lambda ws: self.seconds(ws) is not None and ws)
            self.until("the clock past %d s" % self.seconds(start),
                       lambda ws: (self.seconds(ws) or 0) > self.seconds(start))
            self.on_main(away)
            if how.startswith("minimised"):
                self.until("the main window minimised by KWin",
                           lambda ws: (self.main_window(ws) or {}).get("minimized"))
            held = self.held_seconds()
            if held is None:
                self.failure("the clock ran on while the game was %s" % how)
            else:
                print("%s: the clock held at %d s for %d s" % (how, held, AWAY_FOR))
            self.on_main(back)
            self.check("the main window back and active after the game was %s" % how,
                       lambda ws: (lambda m: m and not m["minimized"] and m["active"])(
                           self.main_window(ws)), SETTLED_WAIT)
            self.check("the rules window back with the main window",
                       lambda ws: (lambda r: r and not r["minimized"])(self.rules_window(ws)))
            self.check("the clock running on past %s s after the game was %s" % (held, how),
                       lambda ws: (self.seconds(ws) or 0) > (held or 0))

    def held_seconds(self, away_for=None):
        """The clock's seconds where they hold for away_for seconds (AWAY_FOR by default) once
        settled; nothing where they tick on."""
        def watched():
            return self.seconds(self.kwin.windows())
        # A tick under way as the game left may still show: the seconds once they stand a
        # while, which a running clock never does.
        shown, since = watched(), time.monotonic()
        deadline = since + STEP_WAIT
        while time.monotonic() < deadline and time.monotonic() - since < 1.5:
            now = watched()
            if now != shown:
                shown, since = now, time.monotonic()
            time.sleep(0.2)
        if time.monotonic() - since < 1.5:
            return None
        end_at = time.monotonic() + (AWAY_FOR if away_for is None else away_for)
        while time.monotonic() < end_at:
            if watched() != shown:
                return None
            time.sleep(0.3)
        return shown

    def at(self, window, place):
        return window and (window["frame"]["x"], window["frame"]["y"]) == tuple(place)

    def order(self, windows):
        """Which of the main window and the rules lies above the other."""
        main, rules = self.main_window(windows), self.rules_window(windows)
        return "the rules above the main window" if rules["stacking"] > main["stacking"] else \
            "the main window above the rules"

    def play(self):
        self.started()
        self.key("space")  # the cursor's cell, at the top left; a first opening finds no mine
        self.title_bar()
        self.back_from_esc()
        self.away_as_kwin_tells()
        # A new game by F2, its clock not yet running, given the keyboard by a click as a
        # player would.
        self.click_main()
        self.key("f2")
        self.until('the caption "Kelvaro" of a new game after F2',
                   lambda ws: (self.main_window(ws) or {}).get("caption") == "Kelvaro")
        self.menu_then_keys()
        if self.failures:
            raise Failure("%d of the checks failed" % len(self.failures))


def describe(windows):
    return [(w["caption"], (w["frame"]["x"], w["frame"]["y"]),
             "minimised" if w["minimized"] else "shown", "active" if w["active"] else "",
             "child" if w["parent"] else "", "popup" if w["popup"] else "") for w in windows]


# KWin's log has many lines no one needs to read a failure.
NOISE = re.compile(r"^(QMetaProperty::read|js: kelvaro-windows|kwin_xkbcommon|OpenGL|GLSL|"
                   r"Texture|Mesa|Linux kernel|Requires strict|Driver|GPU class|Virtual Mach)")


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    program, plugins, shots, fake_input = [os.path.abspath(a) for a in sys.argv[1:5]]
    needs = Needs(TOOLS)
    if Gio is None:
        needs.missing.append("GLib's Python binding (package python3-gi)")
    needs.wayland_platform(plugins)
    needs.program(fake_input, FAKE_INPUT_MISSING)
    if needs.missing:
        return needs.skipped()

    session = KWinSession(needs.tools, plugins, shots)

    def play():
        session.start()
        # On the seat before the game looks at it.
        keys = StepTool(session, "fake_input", [fake_input], "the fake input",
                        env=session.env(WAYLAND_DISPLAY=SOCKET))
        Lightness(session, program).measure()  # leaves the game running natively
        Play(session, keys).play()

    return play_session(session, play, [("kwin", NOISE), "kelvaro"],
                        "The game runs natively under KWin, comes back from Esc where it was, "
                        "and takes the field's keys right after a menu.")


if __name__ == "__main__":
    sys.exit(main())
