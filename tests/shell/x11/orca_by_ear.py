#!/usr/bin/env python3
"""A whole novice game won by ear: every fact about the field is taken from what Orca spoke.

In the session of orca_speech.py, a player that hears nothing but Orca's speech (the lines
"SPEECH OUTPUT: '...'" of its debug file) plays the novice field by real keys: a row is read
when the cursor moves up or down, a cell when it moves across or when a key changes it, and
"открыто клеток: N" tells that an opening opened N cells, so that the rows are read again. The
moves come from mine_solver.py; a guess that meets a mine starts a new game (F2), as long as time
allows. The player takes its time: a won game lasts more than two minutes, its moves spread over
them, so that the screen reader's own clearing of what it keeps of the field (once a minute for
Orca 48) falls in the middle of play. Every mine is marked with its kind to win; then the best
time's name is typed in the record's window and the best players' window must read it as first,
and its rows only once.

The player needs of its session only what Orca spoke and a way to press keys (orca_speech's
Hearing); the Wayland sessions play the same game (orca_wayland.py, orca_gnome.py).

Usage: orca_by_ear.py PROGRAM [LOG]. With LOG, every line Orca spoke is copied there. Exits 0
on a game won and heard as it should be, 1 when not, and 77 when a tool it needs is missing or
another Orca still runs.
"""

import os
import re
import sys
import time

import atspi_walk
import mine_solver
import orca_speech
from orca_speech import cells_told, one_cell, whole_row

IN_SESSION = "KELVARO_ORCA_EAR_SESSION"
SESSION_SECONDS = 420
NEW_GAMES_UNTIL = 220  # s into the play: a game takes up to two minutes and a half
# A won game lasts longer than this: the player keeps to a pace, each opening or mark no sooner
# than its share of this time, the cells done so far counted.
PLAY_SECONDS = 125
SIZE = 8
TOTALS = (9, 2, 1)  # mini, mid and big mines of the novice field: one cell in five mined
KINDS = {"маленькая мина": 1, "мина средних размеров": 2, "большая мина": 3}
COUNTERS = {1: "Маленьких мин: %d.", 2: "Средних мин: %d.", 3: "Больших мин: %d."}
MARKED = "закрыта, помечена: "
# The win's notification: "notification ВЫ ПОБЕДИЛИ." (Orca 43), or "notification" and then
# "ВЫ ПОБЕДИЛИ" with the winning cell after it (Orca 48).
WON = "ВЫ ПОБЕДИЛИ"
OPENED = "открыто клеток: "
PLAYER = "Tester"
REREAD_SECONDS = 3  # a window's rows read twice are read twice in a row


def won(lines):
    return any(line.startswith(WON) or line.startswith("notification " + WON) for line in lines)


class Deaf(Exception):
    """Orca did not answer a key, or told what cannot be."""


class Player:
    """The field as heard, and the cursor, which the player keeps track of itself."""

    def __init__(self, session):
        self.session = session
        self.x, self.y = 0, 0
        self.won_at = 0  # where the debug file ended before the last mark
        self.begun = None  # when this game's first opening was made
        self.new_field()

    def new_field(self):
        self.begun = None
        self.numbers = {}  # opened cells: their numbers
        self.closed = {(x, y) for x in range(SIZE) for y in range(SIZE)}
        self.known = {}  # closed cells surely mined: the mine's weight
        self.marks = {}  # marked cells: the mark's weight

    def learn(self, cell, name):
        """What a cell's spoken name tells of it."""
        if name.startswith("открыта, "):
            number = 0 if name.endswith("пусто") else int(name.split(", ")[1])
            if self.numbers.get(cell, number) != number or cell in self.marks:
                raise Deaf("%s told as \"%s\", heard as %s before" % (
                    cell, name, self.numbers.get(cell, "marked")))
            self.numbers[cell] = number
            self.closed.discard(cell)
        elif name == "закрыта" or name.startswith(MARKED):
            mark = KINDS.get(name[len(MARKED):], 0)
            if cell in self.numbers or self.marks.get(cell, 0) != mark:
                raise Deaf("%s told as \"%s\"" % (cell, name))

    def press(self, key, told):
        lines = self.session.answer([key], told)
        if lines is None:
            raise Deaf("no answer to %s at %s" % (key, (self.x, self.y)))
        return lines

    def step(self, key, again=True):
        """A move of the cursor, and the cell or row read as it lands."""
        x, y = self.x, self.y
        x, y = {"Left": (x - 1, y), "Right": (x + 1, y), "Home": (0, y),
                "End": (SIZE - 1, y), "Up": (x, y - 1), "Down": (x, y + 1),
                "Prior": (x, 0), "Next": (x, SIZE - 1)}[key]
        across = y == self.y
        start = self.session.position()
        try:
            # Moved to another row, Orca reads the whole row; once it could not process a focus
            # (Orca 43 now and then logs so) it reads the cell alone, as a player hears it.
            lines = self.press(key, one_cell if across else (
                lambda event, lines: whole_row(event, lines) or one_cell(event, lines)))
        except Deaf:
            # Orca 43 now and then stops in the middle of reading a row, after a cell it could
            # not process, and leaves the rest unsaid. The cursor has moved, as the cells begun
            # tell; the player moves away and back, and hears the row anew.
            begun = cells_told(self.session.spoken_after(start))
            if across or not again or not begun:
                raise
            print("Orca stopped reading the row after %s at %s, %s; away and back" % (
                key, (x, y), begun), flush=True)
            self.x, self.y = x, y
            away, back = ("Up", "Down") if y > 0 else ("Down", "Up")
            self.step(away, again=False)
            self.step(back, again=False)
            return
        self.x, self.y = x, y
        if across or len(cells_told(lines)) == 1:
            self.learn((x, y), cells_told(lines)[0])
        else:
            for column, name in enumerate(cells_told(lines)):
                self.learn((column, y), name)

    def go(self, x, y):
        """To the cell by the fewest keys: arrows, or a jump to an edge first."""
        for now, aim, back, forth, first, last in ((lambda: self.x, x, "Left", "Right", "Home",
                                                   "End"),
                                                  (lambda: self.y, y, "Up", "Down", "Prior",
                                                   "Next")):
            if now() != aim:
                if 1 + aim < abs(aim - now()) and now() != 0:
                    self.step(first)
                elif 1 + SIZE - 1 - aim < abs(aim - now()) and now() != SIZE - 1:
                    self.step(last)
            while now() != aim:
                self.step(forth if aim > now() else back)

    def cost(self, cell):
        return (min(abs(cell[0] - self.x), 1 + cell[0], SIZE - cell[0]) +
                min(abs(cell[1] - self.y), 1 + cell[1], SIZE - cell[1]))

    def read_rows(self, opened):
        """The rows read again from an edge until the cells an opening opened are all heard."""
        before = set(self.numbers)
        keys = ["Prior"] + ["Down"] * (SIZE - 1) if self.y else ["Next"] + ["Up"] * (SIZE - 1)
        def all_heard():
            return len(set(self.numbers) - before) + 1 >= opened

        for key in keys:
            self.step(key)
            if all_heard():
                return
        # Orca reading the cells alone: the player walks the field a cell at a time.
        for y in range(SIZE):
            for x in range(SIZE) if y % 2 == 0 else reversed(range(SIZE)):
                self.go(x, y)
                if all_heard():
                    return
        raise Deaf("an opening of %d cells, %d of them heard" % (
            opened, len(set(self.numbers) - before) + 1))

    def open_here(self):
        """Space on the cursor's cell; False when it was a mine."""
        self.keep_pace()
        start = self.session.position()
        lines = self.press("space", one_cell)
        name = cells_told(lines)[0]
        if name == "взорвавшаяся мина":
            if not self.session.heard("the loss", lambda line: "ВЫ ПРОИГРАЛИ" in line,
                                      orca_speech.ANSWER_SECONDS, start):
                raise Deaf("a mine opened, and no loss told")
            return False
        self.learn((self.x, self.y), name)
        for line in lines:
            if line.startswith(OPENED):
                self.read_rows(int(line[len(OPENED):-1]))
        return True

    def mark_here(self, weight):
        """The mark key of the mine's kind; the counter told must count the marks of the kind
        against the field's total. True when the game is won: the last mark is told with the
        result."""
        kind = [name for name, w in KINDS.items() if w == weight][0]
        self.keep_pace(last=len(self.marks) + 1 >= sum(TOTALS))
        lines = self.press(str(weight), lambda event, lines: (
            one_cell(event, lines) and MARKED + kind + "." in lines) or won(lines))
        self.marks[(self.x, self.y)] = weight
        counter = COUNTERS[weight] % (TOTALS[weight - 1] - sum(
            1 for w in self.marks.values() if w == weight))
        # The counter alone, or in the win's notification, where Orca 48 drops its full stop.
        if not any(MARKED + kind + "." in line and counter.rstrip(".") in line for line in lines) \
                and counter not in lines:
            raise Deaf("a mark told %s, not \"%s\"" % (lines, counter))
        return won(lines)

    def keep_pace(self, last=False):
        """Thinks before an opening or a mark until the game has lasted the share of
        PLAY_SECONDS that the cells done, this one too, make of the field; the whole of it
        before the last mark, which wins with closed cells left or not."""
        if self.begun is None:
            self.begun = time.monotonic()
            return
        done = SIZE * SIZE if last else len(self.numbers) + len(self.marks) + 1
        wait = self.begun + PLAY_SECONDS * min(done, SIZE * SIZE) / (SIZE * SIZE) - \
            time.monotonic()
        if wait > 0:
            time.sleep(wait)

    def play(self):
        """One game from its first opening: "won", "lost", or "stuck" when only a guess of
        kinds is left."""
        if not self.open_here():
            raise Deaf("the first opening met a mine")
        while True:
            found = mine_solver.decide(SIZE, SIZE, self.numbers, sorted(self.closed),
                                       self.known, TOTALS)
            if found is None:
                raise Deaf("the numbers heard agree with no field")
            safe, guesses = found
            marks = [cell for cell, weight in self.known.items()
                     if self.marks.get(cell) != weight]
            if not safe and not marks and (not guesses or guesses[0][0] == 0):
                return "stuck"
            if safe or marks:
                cell = min(safe + marks, key=self.cost)
            else:
                best = guesses[0][0]
                cell = min((g[1] for g in guesses if g[0] == best), key=self.cost)
                print("a guess: %s, safe at %.2f" % (cell, best), flush=True)
            self.go(*cell)
            if cell in marks:
                self.won_at = self.session.position()
                if self.mark_here(self.known[cell]):
                    return "won"
                if len(self.marks) == sum(TOTALS):
                    raise Deaf("every mine marked, and no win told")
            elif not self.open_here():
                return "lost"

    def new_game(self):
        """F2, and the cursor to the nearest corner, where a first opening most often opens
        more than itself."""
        self.press("F2", one_cell)
        self.new_field()
        self.go(0 if self.x < SIZE // 2 else SIZE - 1, 0 if self.y < SIZE // 2 else SIZE - 1)


def by_ear_from_the_start(session, failures, seconds=orca_speech.ANSWER_SECONDS):
    """by_ear() once the field's first row has been heard, as a player listens to the start
    before the first key."""
    if not session.answer_after(0, "the field's first row", orca_speech.whole_row, seconds):
        failures.append("Orca did not read the field's first row as the game started")
        return
    by_ear(session, failures)


def by_ear(session, failures):
    """Plays until a game is won, and tells what went wrong in failures."""
    begun = time.monotonic()
    player = Player(session)
    games = []
    try:
        while True:
            if games:
                player.new_game()
            games.append(player.play())
            print("game %d: %s after %.0f s" % (len(games), games[-1],
                                                  time.monotonic() - begun), flush=True)
            if games[-1] == "won" or time.monotonic() - begun > NEW_GAMES_UNTIL:
                break
    except Deaf as error:
        failures.append("game %d: %s" % (len(games) + 1, error))
        return
    if games[-1] != "won":
        failures.append("no game won in %d" % len(games))
        return
    lasted = time.monotonic() - player.begun
    if lasted <= PLAY_SECONDS:
        failures.append("the game won lasted %.0f s, no longer than %d s" % (lasted,
                                                                            PLAY_SECONDS))
    # The clock ran through every game and never spoke by itself.
    ticks = [line for line in session.spoken_lines() if line.startswith("Время")]
    if ticks:
        failures.append("the clock spoke by itself: %s" % ticks[:3])

    # The best time: its window asks for a name, the question read as the edit's name, and the
    # best players' window reads it first.
    if not session.heard("the name's edit", lambda line: line.startswith("Enter Your Name"),
                         orca_speech.ANSWER_SECONDS, player.won_at):
        failures.append("the record's window did not ask for a name")
        return
    start = session.position()
    session.type_text(PLAYER)
    session.key("Return")
    # The best players' window is named as it opens, and its rows are read once.
    first = re.compile(r"(^|\W)1 место: %s, \d+ секунд[аы]?\." % PLAYER)
    if not session.heard("the best players' window", lambda line: "Лучшие игроки" in line,
                         orca_speech.ANSWER_SECONDS, start):
        failures.append("the best players' window was not named as it opened")
        return
    best = session.heard("the best players", first.search, orca_speech.ANSWER_SECONDS, start)
    print("the best players read: %s" % best, flush=True)
    if not best:
        failures.append("the best players' window did not read \"1 место: %s, ...\"" % PLAYER)
        return
    # A reader that reads them again does so at once, before the window's button.
    again = atspi_walk.wait_for("the rows read again", lambda: sum(
        line.count("1 место: ") for line in session.spoken_after(start)) > 1, REREAD_SECONDS)
    if again:
        failures.append("the best players' rows were read twice: %s" % session.spoken_after(start))


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    log = sys.argv[2] if len(sys.argv) == 3 else None
    if os.environ.get(IN_SESSION) == "1":
        return orca_speech.run_with_game(sys.argv[1], log,
                                         lambda session, field, failures: by_ear(session, failures))
    return atspi_walk.run_in_session(__file__, IN_SESSION, orca_speech.missing_tools(),
                                     SESSION_SECONDS)


if __name__ == "__main__":
    sys.exit(main())
