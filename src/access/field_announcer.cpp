// What the field tells a screen reader as it happens, and what it last told.
#include "field_announcer.h"

#include <QAccessible>

#include <utility>

#include "counter_texts.h"
#include "field_table_accessible.h"
#include "reader_keys.h"
#include "screen_reader_status.h"

namespace kelvaro {

namespace {

// The field's table, where the game's accessible interfaces are installed; null elsewhere (a
// field made before them, or another interface put in their place).
FieldTableAccessible* TableOf(FieldPictureWidget& field) {
    return dynamic_cast<FieldTableAccessible*>(QAccessible::queryAccessibleInterface(&field));
}

void Tell(QAccessibleInterface* cell, QAccessible::Event type) {
    QAccessibleEvent event(cell, type);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

FieldAnnouncer::FieldAnnouncer(FieldPictureWidget& field, TimeSource& time,
                               ReaderModifier& modifier)
    : Field(field), Time(time), Modifier(modifier) {
    Wake.setSingleShot(true);
    Wake.setTimerType(Qt::PreciseTimer);  // the cell comes when its second is up, not about then
    QObject::connect(&Wake, &QTimer::timeout, &Wake, [this] { TimeGoesBy(); });
    QObject::connect(&Time, &TimeSource::WentBy, &Wake, [this] { TimeGoesBy(); });
}

bool FieldAnnouncer::CursorInField() const {
    return Field.Field != nullptr && Field.Field->InField(Field.Cursor.X, Field.Cursor.Y);
}

// Sends the focus to the cursor's cell and notes what it reads.
void FieldAnnouncer::TellCursorCell() {
    if (!CursorInField()) {
        return;
    }
    FieldTableAccessible* table = TableOf(Field);
    if (table == nullptr) {
        return;
    }
    ++FocusRound;
    NewsX = NewsY = 0;
    News.clear();
    QAccessibleInterface* cell = table->Cell(Field.Cursor.X, Field.Cursor.Y);
    ToldX = Field.Cursor.X;
    ToldY = Field.Cursor.Y;
    ToldName = cell->text(QAccessible::Name);
    Tell(cell, QAccessible::Focus);
}

// Tells the cursor's cell again when it reads differently from what was last told, or when there
// is news of an action: as a new cell taking the focus while the field has it, otherwise as a
// change of its name.
void FieldAnnouncer::TellChangedCell(const QString& news) {
    FieldTableAccessible* table = TableOf(Field);
    if (table == nullptr) {
        return;
    }
    const int x = Field.Cursor.X;
    const int y = Field.Cursor.Y;
    table->RenewChangedCells(x, y);  // the other cells an action changed
    const QString name = CellName(*Field.Field, x, y);
    if (news.isEmpty() && ToldX == x && ToldY == y && ToldName == name) {
        return;
    }
    // What the reader read of this cell last, for the cell it replaces to answer.
    std::optional<QString> read;
    if (ToldX == x && ToldY == y) {
        read = ToldName;
    }
    ToldX = x;
    ToldY = y;
    ToldName = name;
    ++FocusRound;
    NewsX = news.isEmpty() ? 0 : x;
    NewsY = news.isEmpty() ? 0 : y;
    News = news;
    if (Field.hasFocus()) {
        Tell(table->RenewCell(x, y, std::move(read)), QAccessible::Focus);
    } else {
        Tell(table->Cell(x, y), QAccessible::NameChanged);
    }
}

// Tells the action's cell with its news, once.
void FieldAnnouncer::TellAction() {
    if (!std::exchange(Acting, false) || !CursorInField()) {
        return;
    }
    TellChangedCell(ActionNews(*Field.Field, Facts));
}

void FieldAnnouncer::Forget() {
    ToldX = ToldY = 0;
    ToldName.clear();
    NewsX = NewsY = 0;
    News.clear();
    Acting = false;
}

void FieldAnnouncer::CursorMoved() {
    if (QAccessible::isActive()) {
        TellCursorCell();
    }
}

void FieldAnnouncer::PictureChanged() {
    if (!QAccessible::isActive() || !CursorInField() || Acting) {
        return;  // a key's action is told when it ends
    }
    TellChangedCell({});
}

void FieldAnnouncer::ActionStarts() {
    if (!QAccessible::isActive() || !CursorInField()) {
        return;
    }
    Acting = true;
    const std::uint8_t state = Field.Field->StateGrid(Field.Cursor.X, Field.Cursor.Y);
    Facts = ActionFacts{state == kOpened, 0, state, state};
}

void FieldAnnouncer::ActionEnds() noexcept {
    try {
        if (QAccessible::isActive()) {
            TellAction();
        }
    } catch (...) {
        Acting = false;  // a cell that could not be told is read again as the cursor moves
    }
}

QString FieldAnnouncer::NewsFor(int x, int y) const {
    return x == NewsX && y == NewsY ? News : QString();
}

void FieldAnnouncer::CellsOpened(int count) {
    if (Acting) {
        Facts.Opened += count;
    }
}

void FieldAnnouncer::MarkChanged(int x, int y, std::uint8_t /*from*/, std::uint8_t to) {
    if (Acting && x == Field.Cursor.X && y == Field.Cursor.Y) {
        Facts.MarkAfter = to;
    }
}

// A key that wins is told with the win: a dialog may open at once, and a screen reader passes
// over a cell whose focus is followed so soon by the dialog's. The win's notification then
// carries the cell's name and the news of the key as its description; a cell waiting after
// FocusTaken is not told after it.
void FieldAnnouncer::GameWon() {
    QString cell;
    if (QAccessible::isActive() && CursorInField() && std::exchange(Acting, false)) {
        ++FocusRound;
        ToldX = Field.Cursor.X;
        ToldY = Field.Cursor.Y;
        ToldName = CellName(*Field.Field, ToldX, ToldY);
        const QString news = ActionNews(*Field.Field, Facts);
        cell = news.isEmpty() ? ToldName : ToldName + QStringLiteral(". ") + news;
    }
    if (Results != nullptr) {
        Results->ShowResult(true, cell);
    }
}

// The cell that lost is told first, then the result.
void FieldAnnouncer::GameLost(int /*x*/, int /*y*/) {
    if (QAccessible::isActive()) {
        TellAction();
    }
    if (Results != nullptr) {
        Results->ShowResult(false, {});
    }
}

bool FieldAnnouncer::KeepsKey(const QKeyEvent& event) {
    return ScreenReaderKey(event, Modifier);
}

void FieldAnnouncer::NewGame() {
    // The cells are forgotten even with no screen reader: one started later must not find the
    // cells of another size.
    if (FieldTableAccessible* table = TableOf(Field)) {
        table->ForgetCells();
    }
    Forget();
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleTableModelChangeEvent reset(&Field, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
    if (Field.hasFocus()) {
        TellCursorCell();
    }
}

void FieldAnnouncer::FocusTaken() {
    if (!QAccessible::isActive()) {
        return;
    }
    // Qt tells the focus of the field itself right after this: the reader names the field and its
    // size. While a screen reader runs, the cell follows once the reader has done so, unless a key
    // has told one by then; told at once, it would hide the field's own focus from a reader that
    // presents only the newest one. So it does while the desktop has not yet told whether one
    // runs, as at the start, where the window may take the keyboard before the answer comes.
    // Where no reader runs, the cell follows as soon as the window is idle.
    CellRound = ++FocusRound;
    CellAwaitsReader = ScreenReaderStatus::Running() || !ScreenReaderStatus::Known();
    CellDue = Time.Now() + (CellAwaitsReader ? kCellUnasked : std::chrono::milliseconds(0));
    WakeAt(Wake, Time, *CellDue);
}

void FieldAnnouncer::FieldPresented() {
    if (!CellDue || !CellAwaitsReader || CellRound != FocusRound) {
        return;
    }
    // Each question puts the cell off a little: the reader asks as it goes.
    CellDue = Time.Now() + kCellAfterPresenting;
    WakeAt(Wake, Time, *CellDue);
}

void FieldAnnouncer::TimeGoesBy() {
    if (!CellDue) {
        return;
    }
    if (Time.Now() < *CellDue) {
        WakeAt(Wake, Time, *CellDue);
        return;
    }
    CellDue.reset();
    Wake.stop();
    if (Field.hasFocus() && CellRound == FocusRound) {
        TellCursorCell();
    }
}

}  // namespace kelvaro
