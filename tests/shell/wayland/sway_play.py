#!/usr/bin/env python3
# The game natively on Wayland, in a headless sway session of its own, played by keys or mouse.
"""Starts sway headless as an unprivileged user with a runtime folder of its own, runs the game in
it on Qt's wayland platform and plays it, reading each window's title and place from sway's tree.

By keys ("keys"), with wtype's virtual keyboard:

- the game's window is a native one (xdg-shell, app_id "kelvaro"), and a screenshot shows it;
- the rules and the best players window open as floating windows over the game, and Esc closes
  the rules;
- a first key opens a cell and the caption's clock ("Время: N") runs;
- Esc in the main window, which sway never minimises, pauses the clock and takes the best players
  window off the screen; another virtual keyboard coming and going leaves it paused; the next key
  runs the clock on and brings the window back, and the game's main window, not the window that
  came back, ends up with the keyboard;
- Alt+X, typed without any focus given by the test, ends the program with status 0.
The seat keeps a virtual keyboard of the test's own from before the game starts to the end, so
that the game's keyboard is made once and a wtype's keyboard going away leaves it in place.

By mouse ("mouse"), with the test's virtual pointer (virtual_pointer), made before the game
starts so that the game finds it on its seat:

- a click on the menu bar's "Игра" opens the menu, and a click on "Профессионал", then on
  "Новичок", starts a game of that size: the window takes the size of that field;
- a left click on a cell opens that cell and starts the caption's clock;
- a right click on a cell, at the cell's very corner, marks that cell and no other, and the
  counters change;
- "Выход" in the menu ends the program with status 0.
The menu's items are found on screenshots: the rows of text in the menu that opened.

sway_play.py keys PROGRAM QT_PLUGIN_FOLDER SHOTS_FOLDER
sway_play.py mouse PROGRAM QT_PLUGIN_FOLDER SHOTS_FOLDER VIRTUAL_POINTER
Exits 77 when sway, swaymsg, wtype, grim, Qt's wayland platform or (for the mouse)
virtual_pointer is missing."""

import glob
import json
import os
import pwd
import re
import shutil
import sys
import time

from compositor_session import SKIP, Failure, Needs, Picture, Session, StepTool, play_session, \
    runs

START_WAIT = 45  # s for the game's window; a build with the sanitizers starts slowly
STEP_WAIT = 15  # s for a window or a caption to change after a key
KEYBOARD_KEPT = 1  # s the main window keeps the keyboard for, once it took it back
STILL = 2.5  # s that a paused clock is watched for
KEPT_MS = 600000  # the session's own virtual keyboard lives this long, longer than any test
CLOCK = re.compile(r"^Время: (\d+)$")
# The main window's layout: the client area below the menu bar is 20 px a cell plus 10 across and
# 45 down; the field lies 5 px from its left and 40 px from its top.
CELL = 20
CLIENT_EXTRA = (10, 45)
FIELD_AT = (5, 40)
COUNTERS_HEIGHT = 33  # the strip of counters at the top of the client area
# The game menu's items, top to bottom; its separators carry no text.
GAME_MENU = ["Новая игра", "Новичок", "Любитель", "Профессионал", "Настройка", "Рекорды", "Выход"]
SIZES = {"Новичок": (8, 8), "Профессионал": (30, 18)}  # columns and rows
DARK = 110  # a pixel darker than this in every channel is text
TEXT_GAP = 6  # px of no text that part the menu bar's titles
LINE_GAP = 3  # px at most between the dark lines of one menu item's text and its underline
MENU_ROOM = 360  # px below the menu bar and across that hold the whole open menu
# The programs needed and the Debian packages that bring them.
TOOLS = {"sway": "sway", "swaymsg": "sway", "wtype": "wtype", "grim": "grim",
         "setpriv": "util-linux"}
# sway headless with no input devices and software drawing; windows of a fixed size float.
SWAY_CONFIG = """output HEADLESS-1 resolution 1024x768 bg #3a6ea5 solid_color
default_border normal
focus_follows_mouse no
xwayland disable
"""


class SwaySession(Session):
    """A sway session in a folder of its own, owned by the user the programs run as."""

    poll_every = 0.2

    def __init__(self, tools, plugins, shots):
        super().__init__("kelvaro-wayland-", tools=tools, plugins=plugins, shots=shots)
        self.user = None  # (uid, gid) to run as, when the test runs as root
        if os.getuid() == 0:
            nobody = pwd.getpwnam("nobody")
            self.user = (nobody.pw_uid, nobody.pw_gid)
        with open(self.path("sway.config"), "w", encoding="utf-8") as config:
            config.write(SWAY_CONFIG)

    def own(self):
        """Hands the whole folder to the user the programs run as."""
        if self.user is None:
            return
        for root, folders, files in os.walk(self.folder):
            for name in [root] + [os.path.join(root, n) for n in folders + files]:
                os.chown(name, *self.user)

    def command(self, argv, *options):
        """argv as the session's user, killed when this test dies."""
        if self.user is not None:
            uid, gid = self.user
            options += ("--reuid", str(uid), "--regid", str(gid), "--clear-groups")
        return super().command(argv, *options)

    def copy(self, program):
        """A copy of program in the session's folder: the build tree may be closed to the
        session's user."""
        copy = self.path(os.path.basename(program))
        shutil.copy(program, copy)
        os.chmod(copy, 0o755)
        self.own()
        return copy

    def start(self):
        self.own()
        self.compositor = self.spawn(
            "sway", ["sway", "-c", self.path("sway.config")],
            env=self.env(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                         WLR_RENDERER="pixman"), cwd=self.home)

        def answers():
            sockets = [s for s in glob.glob(os.path.join(self.runtime, "wayland-*"))
                       if not s.endswith(".lock")]
            ipcs = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            if not (sockets and ipcs):
                return False
            self.variables.update(WAYLAND_DISPLAY=os.path.basename(sockets[0]), SWAYSOCK=ipcs[0])
            return self.run(["swaymsg", "-t", "get_version"], check=False).returncode == 0

        self.until("sway's Wayland socket and its answer on its IPC socket", answers, 20)

    def start_game(self, program):
        # The records file goes to the current folder, one of the test's own.
        self.game = self.spawn("kelvaro", [self.copy(program)], env=self.env(
            QT_QPA_PLATFORM="wayland", QT_PLUGIN_PATH=self.plugins))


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


def laid_out(window):
    """Whether sway has given the window its frame: for a moment after it appears, sway's tree
    has it with no border and a rect that takes in the title bar still to come, and the place of
    its content read from there would be the title bar's."""
    rect, inner = window["rect"], window["window_rect"]
    side = inner["x"]  # the border, as thick on the left, the right and the bottom
    return (window.get("border") == "normal" and window.get("deco_rect", {}).get("height", 0) > 0
            and rect["width"] == inner["width"] + 2 * side
            and rect["height"] == inner["y"] + inner["height"] + side)


def content(window):
    """The rectangle the game draws on the output: x, y, width and height."""
    rect, inner = window["rect"], window["window_rect"]
    return rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"], inner["height"]


def from_ppm(ppm, x, y):
    """grim's screenshot of a rectangle at x, y of the output."""
    # P6, width, height, largest value, one white space, then three bytes a pixel.
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    if header is None:
        raise Failure("grim wrote no 8-bit PPM")
    return Picture(ppm[header.end():], int(header.group(1)), int(header.group(2)), x, y)


class Play:
    def __init__(self, session):
        self.session = session
        self.main = None  # sway's id of the game's main window

    def windows(self):
        done = self.session.run(["swaymsg", "-t", "get_tree", "-r"])
        return [v for v in views(json.loads(done.stdout)) if v.get("app_id") == "kelvaro"]

    def until(self, what, probe, seconds=STEP_WAIT, seen=lambda: ""):
        """What probe finds, once it finds something; seen tells what was there instead."""
        return self.session.until(what, probe, seconds, seen, needs=[self.session.game])

    def wait(self, what, test, seconds=STEP_WAIT):
        """The game's windows once test finds what it looks for in them."""
        return self.session.until_windows(
            what, self.windows, test, seconds,
            lambda windows: [(w["name"], w["visible"]) for w in windows],
            needs=[self.session.game])

    def main_window(self, windows):
        """The game's main window; sway names it anew each time it appears, so it is known by
        its caption too."""
        found = next((w for w in windows if w["id"] == self.main), None)
        if found is None and self.main is not None:
            found = next((w for w in windows if w["name"] == "Kelvaro" or CLOCK.match(w["name"])),
                         None)
            if found is not None:
                self.main = found["id"]
        return found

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
        """One wtype for a sequence. The seat's keyboard (kept by the session's own virtual
        keyboard) is there already, so the game has its keyboard and the first key is not lost."""
        argv = ["wtype"]
        for key in keys:
            argv += key.split() + ["-s", "150"]
        self.session.run(argv)

    def shot(self, name):
        self.session.run(["grim", self.session.path(name)])
        self.session.keep(name)

    def grab(self, x, y, width, height):
        """A screenshot of that rectangle of the output."""
        taken = self.session.path("part.ppm")
        self.session.run(["grim", "-t", "ppm", "-g", "%d,%d %dx%d" % (x, y, width, height), taken])
        with open(taken, "rb") as ppm:
            return from_ppm(ppm.read(), x, y)

    def drawn(self, window):
        """Whether the game has painted its window: more than a handful of colours in it, sway's
        title bar and border left out."""
        picture = self.grab(*content(window))
        pixels = picture.pixels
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
        """The clock past seconds; the main window may be off the tree for a moment meanwhile,
        as it appears anew to take the keyboard back."""
        def past(ws):
            main = self.main_window(ws)
            shown = CLOCK.match(main["name"]) if main else None
            return shown is not None and int(shown.group(1)) > seconds

        return self.wait("the clock past %d s %s" % (seconds, what), past)

    def started(self, shot):
        """The game's main window, once it is there, native and painted."""
        main = self.wait('the game\'s window "Kelvaro"', self.named("Kelvaro"), START_WAIT)
        self.main = main["id"]
        if main["shell"] != "xdg_shell":
            raise Failure("the game's window is not native: shell %s" % main["shell"])
        print("the game's window:", main["rect"], "app_id", main["app_id"])
        self.shot(shot)
        return self.wait("the game's window laid out by sway and drawn", lambda ws: (
            lambda w: w is not None and laid_out(w) and self.drawn(w) and w)(
                self.main_window(ws)))

    def ended(self, how):
        self.session.ended(how, STEP_WAIT)


class KeyPlay(Play):
    """The game played by wtype's keys."""

    def play(self):
        self.started("wayland_start.png")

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

        self.keys("-k Escape")
        self.wait("the best players window off the screen with the game's Esc",
                  lambda ws: not any(w["name"] == "Лучшие игроки" and w["visible"] for w in ws))
        paused = self.seconds()
        time.sleep(STILL)
        still = self.seconds()
        self.shot("wayland_paused.png")
        if paused is None or still != paused:
            raise Failure("the clock ran on after Esc: %s, then %s" % (paused, still))
        print("paused at", paused, "s")

        # A virtual keyboard that comes and goes without a key: the window may count itself
        # inactive and active again, but the player has not come back.
        alone = keyboards(self.session)
        passing = self.session.spawn("wtype-passing", ["wtype", "-s", str(KEPT_MS)])
        self.until("a second virtual keyboard on the seat",
                   lambda: keyboards(self.session) > alone)
        time.sleep(STILL)
        passing.terminate()
        passing.wait(STEP_WAIT)
        self.until("the second virtual keyboard gone", lambda: keyboards(self.session) == alone)
        time.sleep(STILL)
        if self.seconds() != paused:
            raise Failure("a virtual keyboard coming and going ran the clock on: %s, then %s"
                          % (paused, self.seconds()))

        self.keys("-k Right")
        self.clock_runs_past(still, "after the key that follows Esc")
        self.wait("the best players window back", self.named("Лучшие игроки"))
        # The window that came back appeared over the game; the game is to have the keyboard
        # once sway has settled, without the test giving it: the window that came back may take
        # it first, and the game takes it back within its half-second wait, so the main window
        # is to keep it for longer than that.
        since = []

        def kept(ws):
            main = self.main_window(ws) or {}
            if not (self.named("Лучшие игроки")(ws) and main.get("focused")):
                since.clear()
                return False
            since.append(time.monotonic())
            return since[-1] - since[0] >= KEYBOARD_KEPT

        self.wait("the keyboard kept in the game's main window after the windows came back", kept)
        self.shot("wayland_resumed.png")
        windows = self.windows()
        main = self.main_window(windows)
        order = [w["id"] for w in windows if w["floating"] and w["workspace"] == main["workspace"]]
        back = self.named("Лучшие игроки")(windows)
        if back["id"] in order and main["id"] in order and \
                order.index(back["id"]) > order.index(main["id"]):
            raise Failure("the best players window came back over the game")
        print("resumed:", self.caption())

        self.keys("-M alt -k x -m alt")
        self.ended("Alt+X")


class Board:
    """Where the main window's menu bar, counters and field lie on the output, from the window's
    place in sway's tree and the size of its field."""

    def __init__(self, window, columns, rows):
        self.x, self.y, self.width, self.height = content(window)
        self.columns, self.rows = columns, rows
        self.menu_height = self.height - (rows * CELL + CLIENT_EXTRA[1])
        self.client_y = self.y + self.menu_height
        self.field_x, self.field_y = self.x + FIELD_AT[0], self.client_y + FIELD_AT[1]

    def fits(self):
        """Whether the window is as large as a field of this size makes it."""
        return (self.width == self.columns * CELL + CLIENT_EXTRA[0] and
                0 < self.menu_height < 2 * FIELD_AT[1])

    def point(self, cell, offset=(CELL // 2, CELL // 2)):
        """A pixel of a cell (column, row, from 1) on the output."""
        return (self.field_x + (cell[0] - 1) * CELL + offset[0],
                self.field_y + (cell[1] - 1) * CELL + offset[1])

    def field(self):
        return self.field_x, self.field_y, self.columns * CELL, self.rows * CELL

    def cells(self, picture):
        """What each cell looks like in a picture of the field."""
        return {(c, r): picture.part(*self.point((c, r), (0, 0)), CELL, CELL)
                for c in range(1, self.columns + 1) for r in range(1, self.rows + 1)}


class MousePlay(Play):
    """The game played by the virtual pointer alone."""

    def __init__(self, session, mouse):
        super().__init__(session)
        self.mouse = mouse
        outputs = json.loads(session.run(["swaymsg", "-t", "get_outputs", "-r"]).stdout)
        self.output = outputs[0]["rect"]

    def park(self):
        """The pointer to the output's bottom left corner, away from the game's windows, so that
        no cursor lies over what a screenshot looks at."""
        return "move 1 %d" % (self.output["height"] - 2)

    def click(self, at, button="left"):
        self.mouse.do("move %d %d click %s %s" % (at[0], at[1], button, self.park()))

    def board(self, size):
        """The main window once it is as large as a field of size (columns, rows) makes it."""
        found = self.wait("the window of a new %d x %d game" % size, lambda ws: (
            lambda w: w is not None and w["name"] == "Kelvaro" and laid_out(w) and
            Board(w, *size).fits() and w)(self.main_window(ws)))
        return Board(found, *size)

    def menu_titles(self, board):
        """The centres of the menu bar's titles, left to right, from the dark pixels of its text."""
        strip = self.grab(board.x, board.y, min(board.width, self.output["width"] - board.x),
                          board.menu_height)
        columns = [x for x in range(strip.x, strip.x + strip.width)
                   if any(strip.dark(x, y, DARK) for y in range(strip.y, strip.y + strip.height))]
        return [((first + last) // 2, board.y + board.menu_height // 2)
                for first, last in runs(columns, TEXT_GAP)]

    def open_game_menu(self, board, shot=None):
        """Clicks the menu bar's first title; the centre of each item of the menu that opens."""
        # The window, just sized anew for its field, may not have painted its menu bar yet.
        shown = []

        def two_titles():
            shown[:] = self.menu_titles(board)
            return shown if len(shown) == 2 else None

        titles = self.until('the menu bar\'s titles "Игра" and "?"', two_titles,
                            seen=lambda: "; titles seen: %d" % len(shown))
        # The menu opens below the menu bar: all that turns dark there is its text.
        below = (board.x, board.client_y, min(MENU_ROOM, self.output["width"] - board.x),
                 min(MENU_ROOM, self.output["height"] - board.client_y))
        before = self.grab(*below)
        self.click(titles[0])
        rows = []

        def opened():
            after = self.grab(*below)
            text = [(x, y) for y in range(after.y, after.y + after.height)
                    if after.part(after.x, y, after.width, 1) != before.part(after.x, y,
                                                                            after.width, 1)
                    for x in range(after.x, after.x + after.width)
                    if after.dark(x, y, DARK) and after.pixel(x, y) != before.pixel(x, y)]
            across = [x for x, _ in text]
            rows[:] = [((min(across) + max(across)) // 2, (top + bottom) // 2)
                       for top, bottom in runs(sorted({y for _, y in text}), LINE_GAP)]
            return len(rows) == len(GAME_MENU)

        self.until('the menu "Игра" with its %d items' % len(GAME_MENU), opened,
                   seen=lambda: "; rows of text seen below the menu bar: %d" % len(rows))
        if shot:
            self.shot(shot)
        return dict(zip(GAME_MENU, rows))

    def choose(self, board, item, shot=None):
        """A game of the size of item, chosen from the game menu by mouse."""
        self.click(self.open_game_menu(board, shot)[item])
        board = self.board(SIZES[item])
        print('"%s" by mouse: the window is %d x %d' % (item, board.width, board.height))
        return board

    def play(self):
        main = self.started("wayland_mouse_start.png")
        board = Board(main, *SIZES["Новичок"])
        if not board.fits():
            raise Failure("the game did not start with a novice field: %s" % main["window_rect"])

        board = self.choose(board, "Профессионал", "wayland_mouse_menu.png")
        self.shot("wayland_mouse_profy.png")
        board = self.choose(board, "Новичок")

        def field():
            return board.cells(self.grab(*board.field()))

        cells = field()
        closed = cells[(1, 1)]
        if any(look != closed for look in cells.values()):
            raise Failure("the new field is not all closed")
        opening = (5, 4)
        self.click(board.point(opening))
        self.wait('the caption "Время: N" after a left click on the field',
                  lambda ws: CLOCK.match(self.main_window(ws)["name"]))
        self.until("cell %d, %d opened by the left click" % opening,
                   lambda: field()[opening] != closed)

        # Each right click goes to a corner pixel of a closed cell: that cell alone takes a mark,
        # and a counter changes. Where the cells across that corner are closed too, a click that
        # went one pixel astray would mark one of them instead.
        for corner, way in (((0, 0), -1), ((CELL - 1, CELL - 1), 1)):
            cells = field()
            shut = sorted(cell for cell, look in cells.items() if look == closed)
            target = next((cell for cell in shut if all(
                (cell[0] + dx, cell[1] + dy) in shut for dx in (0, way) for dy in (0, way))),
                shut[0])
            counters = self.grab(board.x, board.client_y, board.width, COUNTERS_HEIGHT)
            self.click(board.point(target, corner), "right")
            marked = self.until("a mark after a right click on cell %d, %d" % target,
                                lambda: (lambda now: now != cells and now)(field()))
            changed = sorted(cell for cell in cells if marked[cell] != cells[cell])
            if changed != [target]:
                raise Failure("a right click at pixel %d, %d of cell %d, %d changed the cells %s"
                              % (corner + target + (changed,)))
            self.until("the counters changed by the mark",
                       lambda: self.grab(board.x, board.client_y, board.width,
                                         COUNTERS_HEIGHT).pixels != counters.pixels)
            print("right click at pixel %d, %d of cell %d, %d marked it" % (corner + target))
        self.clock_runs_past(0, "after the first left click")
        self.shot("wayland_mouse_marked.png")
        print("playing by mouse:", self.caption())

        self.click(self.open_game_menu(board)["Выход"])
        self.ended('"Выход" clicked in the menu')
        self.mouse.close()


def keyboards(session):
    """The number of keyboards on sway's seat."""
    inputs = json.loads(session.run(["swaymsg", "-t", "get_inputs", "-r"]).stdout)
    return sum(1 for device in inputs if device.get("type") == "keyboard")


def keep_a_keyboard(session):
    """A virtual keyboard of the test's own for the whole session, once sway has it."""
    session.spawn("wtype", ["wtype", "-s", str(KEPT_MS)])
    session.until("the session's virtual keyboard", lambda: keyboards(session) > 0, STEP_WAIT)


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else None
    if (mode, len(sys.argv)) not in (("keys", 5), ("mouse", 6)):
        print(__doc__)
        return 2
    program, plugins, shots = sys.argv[2:5]
    needed = dict(TOOLS)
    if mode == "mouse":
        del needed["wtype"]
    needs = Needs(needed)
    needs.wayland_platform(plugins)
    pointer = sys.argv[5] if mode == "mouse" else None
    if mode == "mouse":
        needs.program(pointer, "the test's virtual_pointer, built where libwayland-dev is "
                      "installed")
    if needs.missing:
        return needs.skipped()
    if os.getuid() == 0:
        try:
            pwd.getpwnam("nobody")
        except KeyError:
            print("skipped: sway will not run as root, and there is no user nobody")
            return SKIP

    session = SwaySession(needs.tools, plugins, shots)

    def play():
        session.start()
        if mode == "keys":
            keep_a_keyboard(session)  # on the seat before the game looks at it
            session.start_game(program)
            KeyPlay(session).play()
        else:
            # On the seat before the game looks at it.
            mouse = StepTool(session, "virtual_pointer", [session.copy(pointer)],
                             "the virtual pointer")
            session.start_game(program)
            MousePlay(session, mouse).play()

    return play_session(session, play, ["sway", "kelvaro"], {
        "keys": "The game runs natively on Wayland, and Esc pauses it until the next key.",
        "mouse": "The game's menus and field work natively on Wayland by mouse.",
    }[mode])


if __name__ == "__main__":
    sys.exit(main())
