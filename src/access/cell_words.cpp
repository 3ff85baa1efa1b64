// What a screen reader reads of the field, in words, from the game's state alone.
#include "cell_words.h"

#include <QStringList>

namespace kelvaro {

namespace {

QString KindName(std::uint8_t kind) {
    switch (kind) {
        case kMini:
            return QStringLiteral("маленькая мина");
        case kMid:
            return QStringLiteral("мина средних размеров");
        default:
            return QStringLiteral("большая мина");
    }
}

QString OpenedName(const Minefield& field, int x, int y) {
    const int number = NeighbourPower(field, x, y);
    return number == 0 ? QStringLiteral("открыта, пусто")
                       : QStringLiteral("открыта, %1").arg(number);
}

// A cell after a loss: every mine that was not opened shows its picture, a mine box tinted for
// a right or a wrong mark or for the cell that lost, a false mark crossed out.
QString RevealedName(const Minefield& field, int x, int y) {
    const bool fatal = x == field.FatalX && y == field.FatalY;
    const std::uint8_t marked = field.MarksAtLoss(x, y);
    if (field.StateGrid(x, y) == kOpened) {
        // A chord that lost highlights its own, opened cell.
        return fatal ? OpenedName(field, x, y) + QStringLiteral(", причина проигрыша")
                     : OpenedName(field, x, y);
    }
    if (const std::uint8_t mine = field.MineGrid(x, y); mine != kNoMine) {
        if (fatal) {
            return QStringLiteral("взорвавшаяся мина");
        }
        if (marked == mine) {
            return QStringLiteral("мина, помечена верно");
        }
        return IsMark(marked) ? QStringLiteral("мина, помечена неверно") : KindName(mine);
    }
    return IsMark(marked) ? QStringLiteral("ошибочная пометка") : QStringLiteral("закрыта");
}

}  // namespace

QString CellName(const Minefield& field, int x, int y) {
    if (field.Lost) {
        return RevealedName(field, x, y);
    }
    const std::uint8_t state = field.StateGrid(x, y);
    if (state == kOpened) {
        return OpenedName(field, x, y);
    }
    if (IsMark(state)) {
        return QStringLiteral("закрыта, помечена: ") + KindName(state);
    }
    return QStringLiteral("закрыта");
}

QString BigCounterName(int value) {
    return QStringLiteral("Больших мин: %1").arg(value);
}

QString MidCounterName(int value) {
    return QStringLiteral("Средних мин: %1").arg(value);
}

QString MiniCounterName(int value) {
    return QStringLiteral("Маленьких мин: %1").arg(value);
}

QString CounterNameNow(const Minefield& field, std::uint8_t kind) {
    const int left = BombsLeft(field, kind);
    switch (kind) {
        case kMini:
            return MiniCounterName(left);
        case kMid:
            return MidCounterName(left);
        default:
            return BigCounterName(left);
    }
}

QString ActionNews(const Minefield& field, const ActionFacts& facts) {
    if (field.Lost) {
        return {};  // the reveal is no action's doing
    }
    if (facts.Opened > (facts.OnOpened ? 0 : 1)) {
        return QStringLiteral("открыто клеток: %1").arg(facts.Opened);
    }
    QStringList counters;
    if (IsMark(facts.MarkAfter) && facts.MarkAfter != facts.MarkBefore) {
        counters << CounterNameNow(field, facts.MarkAfter);
    }
    if (IsMark(facts.MarkBefore) && facts.MarkBefore != facts.MarkAfter) {
        counters << CounterNameNow(field, facts.MarkBefore);
    }
    return counters.join(QStringLiteral(". "));
}

}  // namespace kelvaro
