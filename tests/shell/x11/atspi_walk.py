#!/usr/bin/env python3
"""What a screen reader reads of the game, in a session of its own.

Starts a D-Bus session with the accessibility bus, Xvfb with openbox and the game, then, as a
screen reader does through AT-SPI, walks the main window's tree, moves the keyboard's cursor
with real key presses (xdotool) and reads the focused cell of the field. A screen reader's
modifier (Insert) held down keeps Space out of the field; a press of it whose release the game
never sees does not.

Usage: atspi_walk.py PROGRAM. Exits 0 when all was read as it should be, 1 when not, and 77
when a tool it needs is missing.
"""

import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
IN_SESSION = "KELVARO_ATSPI_SESSION"


def missing_tools():
    missing = [tool for tool in ("dbus-run-session", "Xvfb", "openbox", "xdotool")
               if shutil.which(tool) is None]
    if not os.access(LAUNCHER, os.X_OK):
        missing.append(LAUNCHER + " (at-spi2-core)")
    if importlib.util.find_spec("pyatspi") is None:
        missing.append("pyatspi (python3-pyatspi)")
    if importlib.util.find_spec("Xlib") is None:
        missing.append("Xlib (python3-xlib)")
    return missing


def wait_for(what, check, seconds):
    """Polls check until it gives something true; None after the given time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    print("gave up waiting for " + what, flush=True)
    return None


class Session:
    """Xvfb, openbox, the accessibility bus and the game, stopped in reverse order."""

    def __init__(self, program):
        self.children = []
        self.home = tempfile.mkdtemp(prefix="kelvaro-atspi-")
        self.env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "AT_SPI_BUS_ADDRESS",
                     "QT_SCALE_FACTOR", "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME"):
            self.env.pop(name, None)
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"))
        self.program = program

    def start(self, argv, **kwargs):
        log = open(os.path.join(self.home, os.path.basename(argv[0]) + ".log"), "wb")
        child = subprocess.Popen(argv, env=self.env, stderr=log, cwd=self.home, **kwargs)
        self.children.append(child)
        return child

    def start_display(self):
        server = self.start(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                             "1024x768x24"], stdout=subprocess.PIPE)
        number = server.stdout.readline().decode().strip()
        if not number:
            return False
        self.env["DISPLAY"] = ":" + number
        ready = os.path.join(self.home, "wm-ready")
        self.start(["openbox", "--startup", "touch '%s'" % ready])
        return wait_for("openbox", lambda: os.path.exists(ready), 15) is not None

    def start_game(self):
        # The bus tells that a screen reader runs, as a desktop that started one does; this
        # script reads as one.
        self.start([LAUNCHER, "--launch-immediately", "--screen-reader=1"])
        self.env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        QT_ACCESSIBILITY="1")
        return self.start([self.program])

    def log(self, name, tail=3000):
        """The last characters of what the program of that name wrote to its standard error."""
        try:
            with open(os.path.join(self.home, name + ".log"), "rb") as log:
                return log.read()[-tail:].decode(errors="replace")
        except OSError:
            return ""

    def stop(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(3)
                except subprocess.TimeoutExpired:
                    child.kill()
        shutil.rmtree(self.home, ignore_errors=True)

    def press_unseen(self, key):
        """A press of the key sent to the focused window alone, as the X server sends an event
        from another client: the server itself keeps the key up."""
        from Xlib import X, XK, display
        from Xlib.protocol import event

        server = display.Display(self.env["DISPLAY"])
        try:
            window = server.get_input_focus().focus
            press = event.KeyPress(time=X.CurrentTime, root=server.screen().root, window=window,
                                   same_screen=1, child=X.NONE, root_x=0, root_y=0, event_x=0,
                                   event_y=0, state=0,
                                   detail=server.keysym_to_keycode(XK.string_to_keysym(key)))
            window.send_event(press)
            server.sync()
        finally:
            server.close()

    def xdotool(self, *arguments):
        subprocess.run(["xdotool"] + list(arguments), env=self.env, check=True, timeout=10)

    def key(self, *names):
        subprocess.run(["xdotool", "key", "--delay", "50"] + list(names), env=self.env,
                       check=True)


def walk(node, depth, out):
    """One line per object: its role, its name and, for a table, its size; of a table's cells
    only the first row is shown."""
    import pyatspi

    role = node.getRoleName()
    line = "%s%s \"%s\"" % ("  " * depth, role, node.name)
    states = node.getState()
    for state, word in ((pyatspi.STATE_FOCUSED, "focused"), (pyatspi.STATE_CHECKED, "checked"),
                        (pyatspi.STATE_CHECKABLE, "checkable")):
        if states.contains(state):
            line += " [%s]" % word
    if node.getRole() == pyatspi.ROLE_TABLE:
        table = node.queryTable()
        line += " %d rows x %d columns" % (table.nRows, table.nColumns)
        out.append(line)
        for column in range(table.nColumns):
            cell = table.getAccessibleAt(0, column)
            out.append("%s%s \"%s\" (row %d, column %d)" % (
                "  " * (depth + 1), cell.getRoleName(), cell.name,
                table.getRowAtIndex(cell.getIndexInParent()),
                table.getColumnAtIndex(cell.getIndexInParent())))
        out.append("%s... %d cells in all" % ("  " * (depth + 1), node.childCount))
        return
    out.append(line)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def find(node, role, name=None):
    if node.getRole() == role and (name is None or node.name == name):
        return node
    if role == __import__("pyatspi").ROLE_TABLE_CELL:
        return None
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        found = find(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


def focused_cell(table):
    import pyatspi

    for i in range(table.childCount):
        cell = table.getChildAtIndex(i)
        if cell is not None and cell.getState().contains(pyatspi.STATE_FOCUSED):
            grid = table.queryTable()
            return (grid.getRowAtIndex(i), grid.getColumnAtIndex(i), cell.name)
    return None


def replaced_cell_place(held, table):
    """What a cell object held from before its cell was made anew answers, its cached values
    cleared first: whether it is another object than the table's cell now, its index in its
    parent (None where its parent is not the table), its (row, column) as the table gives them
    for that index, and its name. Where the cell has a table cell's interface of its own (Qt 6.5
    and later), its own (row, column) must be the same. The error where it answers none."""
    try:
        held.clear_cache()
        renewed = table.queryTable().getAccessibleAt(1, 1)
        index = held.getIndexInParent() if held.parent == table else None
        grid = table.queryTable()
        place = (grid.getRowAtIndex(index), grid.getColumnAtIndex(index)) if index else None
        try:
            own = tuple(held.queryTableCell().get_position())[-2:]  # (success,) row, column
        except NotImplementedError:
            own = place  # no such interface in Qt 6.4: a reader asks the table
        if own != place:
            return "its own place %s, the table's %s" % (own, place)
        return (renewed != held, index, place, held.name)
    except Exception as error:  # noqa: BLE001  a cell gone answers with an error of D-Bus
        return "an error: %s" % error


def game_on_bus(session, seconds):
    """The game's application on the session's accessibility bus, once it shows there; None
    after the given time."""
    os.environ.update({k: v for k, v in session.env.items()
                       if k in ("DISPLAY", "XDG_RUNTIME_DIR", "HOME")})
    import pyatspi

    desktop = pyatspi.Registry.getDesktop(0)

    def application():
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name.lower() == "kelvaro":
                return app
        return None

    return wait_for("the game on the accessibility bus", application, seconds)


def in_session(program):
    session = Session(program)
    try:
        if not session.start_display():
            print("no X server with a window manager")
            return 1
        game = session.start_game()
        app = game_on_bus(session, 30)
        import pyatspi

        if app is None or game.poll() is not None:
            print("the game did not show itself to AT-SPI")
            return 1
        window = wait_for("the main window", lambda: find(app, pyatspi.ROLE_FRAME), 15)
        table = wait_for("the field", lambda: find(app, pyatspi.ROLE_TABLE, "Минное поле"), 15)
        if window is None or table is None:
            return 1

        lines = []
        walk(window, 0, lines)
        print("\n".join(lines), flush=True)

        failures = []
        grid = table.queryTable()
        if (grid.nRows, grid.nColumns) != (8, 8):
            failures.append("the field is %d x %d, not 8 x 8" % (grid.nRows, grid.nColumns))

        # Two moves from the top-left cell: the focus is on the cell in row 2, column 2.
        # The window manager gave the new window the keyboard; make sure of it.
        subprocess.run(["xdotool", "search", "--name", "^Kelvaro$", "windowfocus"],
                       env=session.env, check=False, timeout=10)
        session.key("Right", "Down")
        cell = wait_for("the focus on row 2, column 2",
                        lambda: (lambda c: c if c and c[:2] == (1, 1) else None)(
                            focused_cell(table)), 10)
        print("after Right, Down the focus is on %s" % (cell,), flush=True)
        if cell is None or cell[2] != "закрыта":
            failures.append("the focused cell is %s, not (1, 1, 'закрыта')" % (cell,))

        # A screen reader's modifier held down keeps the field's keys out of the field.
        session.xdotool("keydown", "Insert")
        session.key("space", "space")
        session.xdotool("keyup", "Insert")
        session.key("Left")
        moved = wait_for("the focus on row 2, column 1",
                         lambda: (lambda c: c if c and c[:2] == (1, 0) else None)(
                             focused_cell(table)), 10)
        left = table.queryTable().getAccessibleAt(1, 1).name
        print("with Insert held, Space twice left the cell \"%s\"" % left, flush=True)
        if moved is None or left != "закрыта":
            failures.append("Space with Insert held down acted in the field")
        session.key("Right")
        wait_for("the focus back on row 2, column 2",
                 lambda: (lambda c: c if c and c[:2] == (1, 1) else None)(focused_cell(table)),
                 10)
        # A press of the modifier whose release the game never sees (a busy screen reader let
        # the press through and kept the release): sent to the game's window alone, the X
        # server has the key up, and the next Space plays.
        session.press_unseen("Insert")

        # Space opens it: the first opening of a game never finds a mine.
        held = table.queryTable().getAccessibleAt(1, 1)
        session.key("space")
        cell = wait_for("the cell to open",
                        lambda: (lambda c: c if c and c[2].startswith("открыта") else None)(
                            focused_cell(table)), 10)
        print("after Space the focused cell reads %s" % (cell,), flush=True)
        if cell is None:
            failures.append("the opened cell does not read as opened")
        # The opened cell is a new object now; the one a screen reader held before still answers
        # where it lies, asked anew as Orca asks once it has cleared its cache, by the name it
        # was read with.
        place = replaced_cell_place(held, table)
        print("the cell held from before the opening answers %s" % (place,), flush=True)
        if place != (True, 9, (1, 1), "закрыта"):
            failures.append("the replaced cell answers %s, not (a new object, index 9, row 1, "
                            "column 1, closed)" % (place,))
        caption = wait_for("the clock in the caption",
                           lambda: window.name if window.name.startswith("Время: ") else None,
                           10)
        print("the window is named \"%s\"" % window.name, flush=True)
        if caption is None:
            failures.append("the caption's clock did not reach AT-SPI")

        for failure in failures:
            print("FAILED: " + failure)
        print("passed" if not failures else "failed", flush=True)
        return 1 if failures else 0
    finally:
        session.stop()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if os.environ.get(IN_SESSION) == "1":
        return in_session(sys.argv[1])
    return run_in_session(__file__, IN_SESSION, missing_tools(), 80)


def run_in_session(script, variable, missing, seconds):
    """Runs script again with this one's arguments inside a D-Bus session of its own, with the
    environment variable set to 1; SKIP when a tool is missing. The session is a process group of
    its own, killed whole when it takes too long and when it ends, so that nothing it started
    (the screen reader, the X server, the game) outlives it."""
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIP
    env = dict(os.environ, **{variable: "1"})
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    # Stopped from outside (a test's own timeout), the group is killed all the same.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(1))
    session = subprocess.Popen(["dbus-run-session", "--", sys.executable,
                                os.path.abspath(script)] + sys.argv[1:], env=env,
                               start_new_session=True)
    try:
        return session.wait(seconds)
    except subprocess.TimeoutExpired:
        print("the session did not finish in %d seconds" % seconds)
        return 1
    finally:
        kill_group(session)


def kill_group(leader):
    """Ends every process of the leader's group: asked first, then killed."""
    for number in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(leader.pid, number)
        except ProcessLookupError:
            break  # the group is gone
        if number == signal.SIGTERM:
            try:
                leader.wait(3)
            except subprocess.TimeoutExpired:
                pass
            time.sleep(0.5)  # the leader gone, the rest of the group may still be ending
    leader.poll()


if __name__ == "__main__":
    sys.exit(main())
