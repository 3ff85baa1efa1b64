#!/usr/bin/env python3
# The game in a headless GNOME session (mutter on Wayland, with XWayland), played through mutter.
"""Starts mutter headless on Wayland with XWayland, a session bus and PipeWire of its own, runs the
game there as a user's desktop would (WAYLAND_DISPLAY and DISPLAY set, no QT_QPA_PLATFORM, Qt's
wayland platform at hand) and plays it by keys and pointer through mutter's remote desktop, the
way a real keyboard and mouse would reach it. Screenshots come from mutter's screen cast.

It checks that:

- the game's main window is an X11 client on XWayland (mutter offers Wayland clients no title bars
  of their own, so the game takes Qt's xcb platform there): mutter frames it, with a title bar,
  and allows it no maximising, its size being fixed;
- the menu "Игра", opened by a click on the menu bar and closed by Esc, gives the keys back to
  the field at once: Space opens the cursor's cell, the clock starts and mutter's title bar shows
  it ("Время: N"), and the next Esc is the game's own: the window is iconified and the clock
  pauses; the window activated again, as a task bar does, runs the clock on;
- a click on the minimise button of mutter's title bar (found on a screenshot, right of the
  title, left of the close button) iconifies the window and pauses the clock; the window
  activated again runs the clock on;
- the window, dragged by its title bar to a new place, with the rules open (F1) and the keyboard
  given back to it, leaves by Esc: iconified, the rules off the screen, the clock paused;
  activated again, it is back at its place, the rules are back, the main window is above the
  rules and has the keyboard, and the clock runs on;
- Alt+X ends the program with status 0;
- started again with Qt's wayland platform chosen by the user, the game gets Qt's own title bar
  (Qt's decoration plugin is loaded), mutter offering Wayland clients none.

The window's state, place and stacking are read from the X server (WM_STATE,
_NET_CLIENT_LIST_STACKING, _NET_ACTIVE_WINDOW, _NET_FRAME_EXTENTS). Run as root, the test gives
XWayland a sockets folder (/tmp/.X11-unix) of its own in a mount namespace, whatever other X
servers left in the system's. The title bar shows the minimise button by the desktop's setting
that many distributions ship (GNOME's own shows the close button alone). Where GStreamer's
tools are missing there are no pictures: the menu is left out, and an X11 iconify request
(xdotool windowminimize) stands in for the click on the minimise button.

mutter_play.py PROGRAM QT_PLUGIN_FOLDER SHOTS_FOLDER
Exits 77 when mutter, dbus-daemon, Xwayland, xdotool, PipeWire or WirePlumber (which mutter's
remote desktop needs), python3's gi or Xlib, or Qt's wayland platform is missing."""

import ctypes
import glob
import os
import re
import subprocess
import sys
import time

from compositor_session import SKIP, X11_SOCKETS, Failure, Needs, Picture, Session, \
    play_session, runs, x_sockets_folder

START_WAIT = 40  # s for the session or the game's window; a build with the sanitizers is slow
STEP_WAIT = 15  # s for a window or a caption to change after a key or a click
STILL = 2.5  # s that a paused clock is watched for
SCREEN = (1024, 768)
DISPLAY_NAME = "kelvaro-mutter"
QT_DECORATION = "/wayland-decoration-client/"  # where Qt's title bar plugins lie
CLOCK = re.compile(r"^Время: (\d+)$")
RULES = "Правила игры"
# Keys by their X keysyms, as mutter's remote desktop takes them.
KEYSYMS = {"Shift_L": 0xFFE1, "Alt_L": 0xFFE9, "Escape": 0xFF1B, "F1": 0xFFBE, "space": 0x20,
           "x": 0x78}
BUTTON_LEFT = 0x110  # evdev's BTN_LEFT
# The title bar's buttons as on many desktops; GNOME's own layout shows the close button alone.
WM_SETTINGS = """[org/gnome/desktop/wm/preferences]
button-layout=':minimize,maximize,close'
"""
# The programs needed and the Debian packages that bring them.
TOOLS = {"mutter": "mutter", "dbus-daemon": "dbus-daemon", "Xwayland": "xwayland",
         "xdotool": "xdotool", "pipewire": "pipewire", "wireplumber": "wireplumber"}
# Optional: without it the test runs on with no screenshots, and minimises by an X11 request.
PICTURE_TOOLS = {"gst-launch-1.0": "gstreamer1.0-tools"}
TITLE_BAR_DARK = 100  # a title bar's pixel darker than this in every channel is a glyph


def own_x_sockets_folder():
    """The X servers' sockets folder of this test's own (a mount namespace with a fresh
    /tmp/.X11-unix), so that XWayland starts whatever other servers left there. Root only."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(0x00020000) != 0:  # CLONE_NEWNS
        return False
    subprocess.run(["mount", "--make-rprivate", "/"], check=True)
    # The folder mounted over is everyone's: made here, it is made as the system makes it.
    x_sockets_folder()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", X11_SOCKETS], check=True)
    return True


class MutterSession(Session):
    """mutter, its session bus and PipeWire, in a folder of their own."""

    run_wait = STEP_WAIT

    def __init__(self, tools, plugins, shots):
        super().__init__("kelvaro-mutter-", tools=tools, plugins=plugins, shots=shots)
        settings = self.path("config/glib-2.0/settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w", encoding="utf-8") as keyfile:
            keyfile.write(WM_SETTINGS)
        self.variables["GSETTINGS_BACKEND"] = "keyfile"
        self.display = None
        self.xauthority = None

    def start(self):
        self.start_bus(START_WAIT)
        self.spawn("pipewire", ["pipewire"])
        self.spawn("wireplumber", ["wireplumber"])
        self.compositor = self.spawn("mutter", ["mutter", "--headless", "--wayland",
                                                "--virtual-monitor", "%dx%d" % SCREEN,
                                                "--wayland-display=" + DISPLAY_NAME])
        found = self.until("XWayland's display in mutter's log", lambda: re.search(
            r"Using public X11 display (:\d+)", self.log("mutter", tail=None)), START_WAIT)
        self.display = found.group(1)
        self.xauthority = self.until("XWayland's authority file", lambda: glob.glob(
            os.path.join(self.runtime, ".mutter-Xwaylandauth.*")), START_WAIT)[0]
        self.variables.update(DISPLAY=self.display, XAUTHORITY=self.xauthority)

    def start_game(self, program):
        # The records file goes to the current folder, one of the test's own. The session is a
        # Wayland one, as a desktop's is; the platform is the game's own choice.
        self.game = self.spawn("kelvaro", [program], env=self.env(
            WAYLAND_DISPLAY=DISPLAY_NAME, XDG_SESSION_TYPE="wayland",
            QT_PLUGIN_PATH=self.plugins))

    def start_game_on_wayland(self, program):
        """The game with Qt's wayland platform chosen by the user: mutter draws it no title bar,
        so Qt draws its own."""
        return self.spawn("kelvaro-wayland", [program], env=self.env(
            WAYLAND_DISPLAY=DISPLAY_NAME, XDG_SESSION_TYPE="wayland",
            QT_PLUGIN_PATH=self.plugins, QT_QPA_PLATFORM="wayland"))


class Remote:
    """mutter's remote desktop: a keyboard and a pointer that reach windows the way real ones do,
    and a screen cast of the monitor, which places the pointer and gives the screenshots."""

    def __init__(self, session):
        from gi.repository import Gio, GLib
        self.Gio, self.GLib = Gio, GLib
        self.session = session
        self.bus = Gio.DBusConnection.new_for_address_sync(
            session.bus, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        session.until("mutter's remote desktop on the session bus",
                      lambda: self.owned("org.gnome.Mutter.RemoteDesktop") and
                      self.owned("org.gnome.Mutter.ScreenCast"), START_WAIT)
        self.desktop = self.call("org.gnome.Mutter.RemoteDesktop",
                                 "/org/gnome/Mutter/RemoteDesktop",
                                 "org.gnome.Mutter.RemoteDesktop", "CreateSession")[0]
        desktop_id = self.property("org.gnome.Mutter.RemoteDesktop", self.desktop,
                                   "org.gnome.Mutter.RemoteDesktop.Session", "SessionId")
        cast = self.call("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast",
                         "org.gnome.Mutter.ScreenCast", "CreateSession",
                         GLib.Variant("(a{sv})", ({"remote-desktop-session-id":
                                                   GLib.Variant("s", desktop_id)},)))[0]
        # The pointer is left out of the pictures.
        self.stream = self.call("org.gnome.Mutter.ScreenCast", cast,
                                "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                                GLib.Variant("(sa{sv})", ("", {"cursor-mode":
                                                               GLib.Variant("u", 0)})))[0]
        self.node = None
        self.bus.signal_subscribe("org.gnome.Mutter.ScreenCast",
                                  "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded",
                                  self.stream, None, Gio.DBusSignalFlags.NONE,
                                  lambda *args: setattr(self, "node", args[-1][0]))
        self.desktop_call("Start")
        self.keysym("Shift_L")  # mutter makes its virtual keyboard on the first key; it is lost
        # And its virtual pointer on the first motion: both are there before the game starts, as
        # a desktop's keyboard and mouse are, rather than new devices that appear under it.
        self.move(1, 1)

    def owned(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", self.GLib.Variant("(s)", (name,)))[0]

    def call(self, name, path, interface, method, args=None):
        try:
            return self.bus.call_sync(name, path, interface, method, args, None,
                                      self.Gio.DBusCallFlags.NONE, STEP_WAIT * 1000,
                                      None).unpack()
        except self.GLib.Error as error:
            raise Failure("%s.%s failed: %s" % (interface, method, error.message))

    def property(self, name, path, interface, prop):
        return self.call(name, path, "org.freedesktop.DBus.Properties", "Get",
                         self.GLib.Variant("(ss)", (interface, prop)))[0]

    def desktop_call(self, method, signature=None, *args):
        self.call("org.gnome.Mutter.RemoteDesktop", self.desktop,
                  "org.gnome.Mutter.RemoteDesktop.Session", method,
                  self.GLib.Variant(signature, args) if signature else None)

    def keysym(self, name, pressed=None):
        """A key pressed and let go, or only pressed or only let go."""
        for state in ((True, False) if pressed is None else (pressed,)):
            self.desktop_call("NotifyKeyboardKeysym", "(ub)", KEYSYMS[name], state)
            time.sleep(0.05)

    def keys(self, *chord):
        """Keys held down in turn, then let go in the reverse order, as a player types Alt+X."""
        for name in chord:
            self.keysym(name, True)
        for name in reversed(chord):
            self.keysym(name, False)
        self.pump()

    def move(self, x, y):
        self.desktop_call("NotifyPointerMotionAbsolute", "(sdd)", self.stream, float(x), float(y))
        time.sleep(0.05)

    def button(self, pressed):
        self.desktop_call("NotifyPointerButton", "(ib)", BUTTON_LEFT, pressed)
        time.sleep(0.05)

    def click(self, x, y):
        self.move(x, y)
        self.button(True)
        self.button(False)
        self.pump()

    def drag(self, start, end, steps=10):
        self.move(*start)
        self.button(True)
        for step in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * step / steps,
                      start[1] + (end[1] - start[1]) * step / steps)
        self.button(False)
        self.pump()

    def pump(self):
        """The session bus's signals handled."""
        context = self.GLib.MainContext.default()
        while context.iteration(False):
            pass

    def stream_node(self):
        self.pump()
        return self.node

    def close(self):
        try:
            self.desktop_call("Stop")
            self.bus.close_sync(None)
        except (Failure, self.GLib.Error):
            pass  # mutter or its bus gone already


class Camera:
    """Screenshots from mutter's screen cast, through PipeWire."""

    def __init__(self, session, remote):
        self.session = session
        self.node = session.until("the screen cast's PipeWire stream", remote.stream_node,
                                  START_WAIT)
        # The desktop before the game starts: the same picture twice in a row.
        pictures = [self.picture()]
        self.empty = session.until("the empty desktop on the screen", lambda: (
            lambda now: pictures.append(now) or (pictures[-2].pixels == now.pixels and now))(
                self.picture()), START_WAIT)

    def picture(self):
        taken = self.session.path("screen.rgb")
        if os.path.exists(taken):
            os.remove(taken)
        self.session.run(["gst-launch-1.0", "-q", "pipewiresrc", "path=%d" % self.node,
                          "num-buffers=1", "always-copy=true", "!", "videoconvert", "!",
                          "video/x-raw,format=RGB,width=%d,height=%d" % SCREEN, "!",
                          "filesink", "location=" + taken])
        with open(taken, "rb") as raw:
            pixels = raw.read()
        if len(pixels) != 3 * SCREEN[0] * SCREEN[1]:
            raise Failure("the screen cast gave %d bytes, not a %d x %d picture"
                          % ((len(pixels),) + SCREEN))
        return Picture(pixels, *SCREEN)

    def shot(self, name):
        picture = self.picture()
        self.session.keep(name, picture)
        return picture


class Screen:
    """The X server's view of the windows, as mutter keeps it in the root window's properties."""

    NORMAL, ICONIC = 1, 3  # WM_STATE

    def __init__(self, session):
        from Xlib import X, Xatom, display, error
        self.X, self.Xatom, self.error = X, Xatom, error
        os.environ["XAUTHORITY"] = session.xauthority
        self.session = session
        self.display = session.until("a connection to XWayland at %s" % session.display,
                                     lambda: self.connect(display, session.display), START_WAIT)
        self.root = self.display.screen().root
        session.until("mutter managing XWayland's windows",
                      lambda: self.property(self.root, "_NET_SUPPORTING_WM_CHECK"), START_WAIT)

    def connect(self, display, name):
        try:
            return display.Display(name)
        except Exception:  # XWayland is not up yet
            return None

    def atom(self, name):
        return self.display.intern_atom(name)

    def property(self, window, name, kind=None):
        """The property's values, or None where the window or the property is not there."""
        try:
            found = window.get_full_property(self.atom(name), kind or self.X.AnyPropertyType)
        except self.error.XError:
            return None
        return None if found is None else found.value

    def window(self, number):
        return self.display.create_resource_object("window", number)

    def windows(self, name="_NET_CLIENT_LIST"):
        return [self.window(n) for n in self.property(self.root, name) or []]

    def name(self, window):
        value = self.property(window, "_NET_WM_NAME", self.atom("UTF8_STRING"))
        if value is None:
            value = self.property(window, "WM_NAME", self.Xatom.STRING) or b""
        return value.decode("utf-8", errors="replace") if isinstance(value, bytes) else value

    def named(self, test):
        return next((w for w in self.windows() if test(self.name(w))), None)

    def state(self, window):
        value = self.property(window, "WM_STATE")
        return value[0] if value is not None and len(value) else None

    def active(self):
        value = self.property(self.root, "_NET_ACTIVE_WINDOW")
        return value[0] if value is not None and len(value) else None

    def stacking(self):
        return [w.id for w in self.windows("_NET_CLIENT_LIST_STACKING")]

    def extents(self, window):
        """The frame's left, right, top and bottom borders, mutter's title bar in the top one."""
        value = self.property(window, "_NET_FRAME_EXTENTS")
        return tuple(value) if value is not None and len(value) == 4 else None

    def actions(self, window):
        return {self.display.get_atom_name(a) for a in
                self.property(window, "_NET_WM_ALLOWED_ACTIONS") or []}

    def place(self, window):
        """The client area's left, top, width and height on the screen."""
        try:
            geometry = window.get_geometry()
            at = window.translate_coords(self.root, 0, 0)
        except self.error.XError:
            return None
        return (-at.x, -at.y, geometry.width, geometry.height)

    def transient_for(self, window):
        try:
            found = window.get_wm_transient_for()
        except self.error.XError:
            return None
        return found.id if found else None


def changes(before, after):
    """The left, top, width and height of what changed between two pictures, or None."""
    width = 3 * before.width
    rows = [y for y in range(before.height)
            if before.pixels[y * width:(y + 1) * width] != after.pixels[y * width:(y + 1) * width]]
    if not rows:
        return None
    columns = [x for x in range(before.width)
               if any(before.pixel(x, y) != after.pixel(x, y) for y in rows[::8])]
    if not columns:
        return None
    return columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1


class Play:
    def __init__(self, session, remote, camera, screen):
        self.session = session
        self.remote = remote
        self.camera = camera  # None where there is no PipeWire to take pictures with
        self.x = screen
        self.main = None  # the game's main window on the X server

    def until(self, what, probe, seconds=STEP_WAIT, seen=lambda: ""):
        return self.session.until(what, probe, seconds, seen, needs=[self.session.game])

    def shot(self, name):
        if self.camera is not None:
            return self.camera.shot(name)
        return None

    def caption(self):
        return self.x.name(self.main)

    def seconds(self):
        match = CLOCK.match(self.caption())
        return int(match.group(1)) if match else None

    def clock_runs_past(self, seconds, what):
        self.until("the clock past %d s %s" % (seconds, what),
                   lambda: (self.seconds() or 0) > seconds,
                   seen=lambda: '; the title reads "%s"' % self.caption())

    def still(self, what):
        """The clock, once it has stood still for a while."""
        paused = self.seconds()
        time.sleep(STILL)
        if paused is None or self.seconds() != paused:
            raise Failure("the clock ran on %s: %s, then %s" % (what, paused, self.caption()))
        return paused

    def state(self, window):
        return {Screen.NORMAL: "normal", Screen.ICONIC: "iconic"}.get(self.x.state(window),
                                                                       "withdrawn")

    def wait_state(self, window, state, what):
        self.until("%s %s" % (what, state), lambda: self.state(window) == state,
                   seen=lambda: "; it is %s" % self.state(window))

    def bring_back(self):
        """The main window activated, as a task bar does on a click (_NET_ACTIVE_WINDOW)."""
        self.session.run(["xdotool", "windowactivate", str(self.main.id)], check=False)
        self.wait_state(self.main, "normal", "the main window, activated,")

    def rules(self):
        return self.x.named(lambda name: name == RULES)

    def started(self):
        """The game's main window, once XWayland has it, framed by mutter."""
        empty = self.camera.empty if self.camera is not None else None
        since = []

        def on_wayland():
            """Whether the game shows a window that XWayland does not know of: a window's
            worth of the screen changed, for seconds, with no window on XWayland."""
            if empty is None:
                return False
            changed = changes(empty, self.camera.picture())
            if changed is None or changed[2] < 100 or changed[3] < 100:
                return False
            since.append(time.monotonic())
            return since[-1] - since[0] > 3 and not self.x.windows()

        def found():
            window = self.x.named(lambda name: name == "Kelvaro")
            if window is None and on_wayland():
                self.shot("mutter_not_x11.png")
                raise Failure("the game's window is not an X11 client on XWayland (%s): the "
                              "game drew a window of its own on the screen, natively on "
                              "Wayland, and XWayland has none" % self.session.display)
            return window

        self.main = self.until('the game\'s window "Kelvaro" on XWayland', found, START_WAIT,
                               seen=lambda: "; XWayland's windows: %s" % [
                                   self.x.name(w) for w in self.x.windows()])
        extents = self.until("mutter's frame around the main window",
                             lambda: self.x.extents(self.main))
        if extents[2] < 20:
            raise Failure("mutter drew no title bar over the game: frame %s" % (extents,))
        actions = self.x.actions(self.main)
        if "_NET_WM_ACTION_MINIMIZE" not in actions or any("MAXIMIZE" in a for a in actions):
            raise Failure("mutter allows the fixed-size window %s" % sorted(actions))
        self.until("the main window with the keyboard", lambda: self.x.active() == self.main.id)
        print("the game's window on XWayland:", hex(self.main.id), self.x.place(self.main),
              "frame", extents)
        self.shot("mutter_start.png")
        # The window drawn, and settled in its place.
        if self.camera is not None:
            self.until("the game's window drawn", lambda: self.camera.picture().pixels !=
                       empty.pixels)

    def client(self):
        x, y, width, height = self.x.place(self.main)
        return x, y, width, height, self.x.extents(self.main)[2]

    def dark_columns(self, picture, left, right, top, bottom, dark):
        return [cx for cx in range(left, right)
                if any(picture.dark(cx, cy, dark) for cy in range(top, bottom))]

    def park(self):
        """The pointer away from the game's windows, in the screen's bottom right corner."""
        self.remote.move(SCREEN[0] - 2, SCREEN[1] - 2)

    def menu_and_space(self):
        """Игра opened by a click and closed by Esc; the field has the keys back at once."""
        x, y, width, height, _ = self.client()
        menu_height = height - (8 * 20 + 45)  # the novice field below the menu bar
        picture = self.camera.picture()
        titles = runs(self.dark_columns(picture, x + 2, x + width - 2, y + 2, y + menu_height - 2,
                                        110), 6)
        if len(titles) != 2:
            raise Failure('the menu bar shows %d titles, not "Игра" and "?"' % len(titles))
        below = (x, y + menu_height, min(200, SCREEN[0] - x), min(240, SCREEN[1] - y))

        def area(picture):
            return picture.part(*below)

        closed = area(picture)
        self.remote.click((titles[0][0] + titles[0][1]) / 2, y + menu_height / 2)
        self.park()
        opened = self.until('the menu "Игра" open after a click on it',
                            lambda: (lambda now: now != closed and now)(area(
                                self.camera.picture())))
        self.shot("mutter_menu.png")
        self.remote.keys("Escape")
        self.until('the menu "Игра" closed by Esc',
                   lambda: area(self.camera.picture()) != opened)
        if self.state(self.main) != "normal" or self.seconds() is not None:
            raise Failure("the Esc that closed the menu did more: the window is %s, titled %s"
                          % (self.state(self.main), self.caption()))
        self.remote.keys("space")

        def seen():
            picture = self.shot("mutter_space_after_menu.png")
            return '; the title reads "%s"%s' % (self.caption(), "" if area(picture) == closed
                                                 else ", and a menu is open again: the menu bar "
                                                 "kept the keys")

        self.until('the caption "Время: N" after Space, the menu closed by Esc',
                   lambda: CLOCK.match(self.caption()), seen=seen)

    def play(self):
        self.started()

        # The first key opens a cell and runs the clock; it is in mutter's title bar.
        if self.camera is not None:
            self.menu_and_space()
        else:
            self.remote.keys("space")
        self.clock_runs_past(1, "after the first opening")
        self.shot("mutter_clock.png")
        print("playing:", self.caption())
        # The next Esc is the game's own.
        self.remote.keys("Escape")
        self.wait_state(self.main, "iconic", "the main window after Esc")
        paused = self.still("after Esc")
        self.bring_back()
        self.clock_runs_past(paused, "after the window came back from Esc")

        self.minimise()
        paused = self.still("with the window minimised from mutter's title bar")
        self.bring_back()
        self.clock_runs_past(paused, "after the minimised window came back")

        self.esc_with_rules()

        self.remote.keys("Alt_L", "x")
        self.session.ended("Alt+X", STEP_WAIT)

    def minimise(self):
        """A click on the minimise button of mutter's title bar; an X11 request to iconify the
        window where there are no pictures to find the button on."""
        if self.camera is None:
            self.session.run(["xdotool", "windowminimize", str(self.main.id)])
            self.wait_state(self.main, "iconic", "the main window after an iconify request")
            return
        # The title bar's glyphs are dark while the window has the keyboard.
        self.until("the keyboard in the main window", lambda: self.x.active() == self.main.id)
        x, y, width, _, top = self.client()
        picture = self.shot("mutter_title_bar.png")
        # The glyphs in the title bar, the rounded corners left out: the title, then the
        # minimise button's "_" and the close button's "x" at the right end.
        glyphs = runs(self.dark_columns(picture, x + 2, x + width - 2, y - top + 4, y - 2,
                                        TITLE_BAR_DARK), 6)
        if len(glyphs) < 3:
            raise Failure("no title and two buttons in mutter's title bar: glyphs at %s" % glyphs)
        button = glyphs[-2]
        rows = [cy for cy in range(y - top + 4, y - 2)
                if any(picture.dark(cx, cy, TITLE_BAR_DARK)
                       for cx in range(button[0], button[1] + 1))]
        if not rows or rows[-1] - rows[0] > 3 or button[1] - button[0] < 4:
            raise Failure("the title bar's second button from the right is no minimise "
                          "button: %s across, rows %s" % (button, rows))
        self.remote.click((button[0] + button[1]) / 2, (rows[0] + rows[-1]) / 2)
        self.park()
        self.wait_state(self.main, "iconic", "the main window after a click on its minimise "
                        "button")

    def esc_with_rules(self):
        """The window moved and the rules opened; Esc, then the window activated again."""
        x, y, width, height, top = self.client()
        grip = (x + 12, y - top // 2)  # left of the title
        self.remote.drag(grip, (grip[0] - 200, grip[1] - 150))
        self.park()
        moved = self.until("the main window dragged to a new place",
                           lambda: (lambda at: at is not None and at[:2] != (x, y) and at)(
                               self.x.place(self.main)))
        print("dragged to", moved[:2])
        self.remote.keys("F1")
        rules = self.until('a window "%s"' % RULES,
                           lambda: (lambda w: w is not None and self.state(w) == "normal" and w)(
                               self.rules()))
        print("the rules opened; the keyboard in", "the rules" if self.x.active() == rules.id
              else hex(self.x.active() or 0))
        # The keyboard to the main window, as a task bar gives it.
        self.session.run(["xdotool", "windowactivate", str(self.main.id)], check=False)
        self.until("the keyboard in the main window", lambda: self.x.active() == self.main.id)
        place = self.x.place(self.main)
        self.shot("mutter_rules.png")
        self.remote.keys("Escape")
        self.wait_state(self.main, "iconic", "the main window after Esc")
        self.until("the rules off the screen after Esc",
                   lambda: (lambda w: w is None or self.state(w) != "normal")(self.rules()))
        paused = self.still("after Esc")
        self.bring_back()
        self.clock_runs_past(paused, "after the window came back from Esc")
        rules = self.until("the rules back with the main window",
                           lambda: (lambda w: w is not None and self.state(w) == "normal" and w)(
                               self.rules()))

        def settled():
            stacking = self.x.stacking()
            return (self.x.active() == self.main.id and self.main.id in stacking and
                    rules.id in stacking and
                    stacking.index(self.main.id) > stacking.index(rules.id))

        self.until("the main window above the rules, with the keyboard", settled,
                   seen=lambda: "; the keyboard in %s, stacking bottom to top %s" % (
                       {self.main.id: "the main window", rules.id: "the rules"}.get(
                           self.x.active(), hex(self.x.active() or 0)),
                       ["main" if w == self.main.id else "rules" if w == rules.id else hex(w)
                        for w in self.x.stacking()]))
        if self.x.place(self.main) != place:
            raise Failure("the main window came back at %s, not where it was: %s"
                          % (self.x.place(self.main), place))
        self.shot("mutter_back.png")
        print("back from Esc at", place[:2], "with the rules:", self.caption())


def qt_title_bar(session, program, camera):
    """Forced onto Wayland by the user, the game has Qt's own title bar under mutter: Qt loads
    its decoration plugin for the main window, and the screen shows the window."""
    game = session.start_game_on_wayland(program)

    def decorated():
        with open("/proc/%d/maps" % game.pid) as maps:
            return any(QT_DECORATION in line for line in maps)

    session.until("Qt's own title bar on the game forced onto Wayland", decorated, START_WAIT,
                  needs=[game])
    if camera is not None:
        time.sleep(1)
        camera.shot("mutter_qt_title_bar.png")
    game.terminate()
    game.wait(STEP_WAIT)
    print("forced onto Wayland, the game has Qt's own title bar")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    program, plugins, shots = (os.path.abspath(a) for a in sys.argv[1:4])
    needs = Needs(TOOLS)
    needs.module("gi", "python3's gi (package python3-gi)")
    needs.module("Xlib", "python3's Xlib (package python3-xlib)")
    needs.wayland_platform(plugins)
    if needs.missing:
        return needs.skipped()
    pictures = Needs(PICTURE_TOOLS)
    if pictures.missing:
        print("no screenshots, and minimising by an X11 request: missing",
              ", ".join(pictures.missing))
    if os.getuid() == 0 and not own_x_sockets_folder():
        print("skipped: no mount namespace for XWayland's sockets")
        return SKIP

    session = MutterSession(dict(needs.tools, **pictures.tools), plugins, shots)

    def play():
        session.start()
        screen = Screen(session)
        remote = Remote(session)
        try:
            camera = Camera(session, remote) if not pictures.missing else None
            session.start_game(program)
            Play(session, remote, camera, screen).play()
            qt_title_bar(session, program, camera)
        finally:
            remote.close()

    return play_session(session, play, ["mutter", "kelvaro"], "The game runs on XWayland under "
                        "mutter, paused while minimised or away by Esc.")


if __name__ == "__main__":
    sys.exit(main())
