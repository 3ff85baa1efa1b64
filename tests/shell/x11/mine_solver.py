"""Reasoning on a field of three kinds of mines, for the test that plays the game by ear.

A mini mine weighs 1, a mid one 2, a big one 3; an opened cell's number is the sum of the weights
of the mines among its eight neighbours. Given the numbers heard, the closed cells and the mines
already known, every way to lay the rest that agrees with the numbers and with the field's
totals of each kind is counted; a cell with no way to be a mine is surely safe, one with a single
weight in every way is surely a mine of that kind, and otherwise the cell least often mined is
the safest guess.
"""

from math import comb

WEIGHTS = (0, 1, 2, 3)  # 0: no mine


def neighbours(cell, width, height):
    x, y = cell
    return [(x + dx, y + dy) for dy in (-1, 0, 1) for dx in (-1, 0, 1)
            if (dx or dy) and 0 <= x + dx < width and 0 <= y + dy < height]


def interior_ways(cells, left):
    """The ways to lay left = (mini, mid, big) mines on cells free of any number's rule."""
    mini, mid, big = left
    if min(left) < 0 or mini + mid + big > cells:
        return 0
    return comb(cells, mini) * comb(cells - mini, mid) * comb(cells - mini - mid, big)


def add(counts, value):
    """The mines used (mini, mid, big), with one of the weight more."""
    counts = list(counts)
    if value:
        counts[value - 1] += 1
    return tuple(counts)


def component_ways(cells, rules, limit):
    """Every laying of one group of linked cells that keeps its rules. A map from the mines used
    (mini, mid, big) to [ways, {cell: [ways with weight 0, 1, 2, 3]}]."""
    rules_of = {cell: [] for cell in cells}
    for rule in rules:
        for cell in rule[1]:
            rules_of[cell].append(rule)
    value = {}
    found = {}

    def fits(cell):
        for need, members in rules_of[cell]:
            total, open_cells = 0, 0
            for member in members:
                if member in value:
                    total += value[member]
                else:
                    open_cells += 1
            if total > need or total + 3 * open_cells < need:
                return False
        return True

    def lay(index, counts):
        if index == len(cells):
            entry = found.setdefault(counts, [0, {c: [0, 0, 0, 0] for c in cells}])
            entry[0] += 1
            for cell in cells:
                entry[1][cell][value[cell]] += 1
            return
        cell = cells[index]
        for weight in WEIGHTS:
            more = add(counts, weight)
            if weight and more[weight - 1] > limit[weight - 1]:
                continue
            value[cell] = weight
            if fits(cell):
                lay(index + 1, more)
            del value[cell]

    lay(0, (0, 0, 0))
    return found


def analyse(width, height, numbers, closed, known, totals):
    """The chances of each closed cell whose mine is not known yet.

    numbers: {cell: number} of the opened cells; closed: the closed cells; known: {cell: weight}
    of the closed cells whose mine is sure; totals: the field's (mini, mid, big). Gives
    {cell: [ways with weight 0, 1, 2, 3]} and the number of all ways (0: the facts disagree)."""
    unknown = [cell for cell in closed if cell not in known]
    unknown_set = set(unknown)
    left = list(totals)
    for weight in known.values():
        left[weight - 1] -= 1
    rules = []
    for cell, number in numbers.items():
        around = neighbours(cell, width, height)
        need = number - sum(known.get(c, 0) for c in around)
        members = [c for c in around if c in unknown_set]
        if members:
            rules.append((need, members))
        elif need != 0:
            return {}, 0
    # Linked groups: cells that share a rule, laid in the order they were reached.
    linked = {}
    for _, members in rules:
        for cell in members:
            linked.setdefault(cell, set()).update(members)
    groups, seen = [], set()
    for start in sorted(linked):
        if start in seen:
            continue
        order, queue = [], [start]
        seen.add(start)
        while queue:
            cell = queue.pop(0)
            order.append(cell)
            for other in sorted(linked[cell]):
                if other not in seen:
                    seen.add(other)
                    queue.append(other)
        groups.append(order)
    free = [cell for cell in unknown if cell not in linked]
    tables = []
    for order in groups:
        members = set(order)
        own = [rule for rule in rules if members.issuperset(rule[1])]
        tables.append(component_ways(order, own, left))

    def combine(parts):
        total = {(0, 0, 0): 1}
        for part in parts:
            merged = {}
            for used, ways in total.items():
                for more, (count, _) in part.items():
                    both = (used[0] + more[0], used[1] + more[1], used[2] + more[2])
                    if all(both[k] <= left[k] for k in range(3)):
                        merged[both] = merged.get(both, 0) + ways * count
            total = merged
        return total

    chances = {}
    everything = 0
    for index, table in enumerate(tables):
        rest = combine(tables[:index] + tables[index + 1:])
        for used, (_, per_cell) in table.items():
            weight = 0
            for other, ways in rest.items():
                remaining = tuple(left[k] - used[k] - other[k] for k in range(3))
                weight += ways * interior_ways(len(free), remaining)
            if not weight:
                continue
            for cell, counts in per_cell.items():
                mine = chances.setdefault(cell, [0, 0, 0, 0])
                for w in WEIGHTS:
                    mine[w] += counts[w] * weight
    for used, ways in combine(tables).items():
        remaining = tuple(left[k] - used[k] for k in range(3))
        full = ways * interior_ways(len(free), remaining)
        everything += full
        # Each free cell holds a kind in the share of the mines left for the free cells: counted
        # here len(free) times over, which the cell's own sum of ways divides out.
        for cell in free if full else ():
            mine = chances.setdefault(cell, [0, 0, 0, 0])
            mine[0] += full * (len(free) - sum(remaining))
            for k in range(3):
                mine[k + 1] += full * remaining[k]
    if not everything:
        return {}, 0
    return chances, everything


def decide(width, height, numbers, closed, known, totals):
    """The closed cells surely safe, and every cell not known yet with its chance to be safe,
    the likeliest first; known gains the mines found sure. None when the facts disagree."""
    chances, everything = analyse(width, height, numbers, closed, known, totals)
    if not everything:
        return None
    safe, guesses = [], []
    for cell, ways in chances.items():
        total = sum(ways)
        if ways[0] == total:
            safe.append(cell)
        elif ways[0] == 0 and max(ways) == total:
            known[cell] = ways.index(total)
        guesses.append((ways[0] / total, cell, ways))
    return safe, sorted(guesses, key=lambda g: -g[0])
