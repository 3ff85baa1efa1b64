// The main window for a screen reader: the field as a table, the counters and the result.
#include "field_accessible.h"

#include <QMetaObject>
#include <QPointer>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "game_screen.h"
#include "pictures.h"
#include "reader_keys.h"

namespace kelvaro {

namespace {

// Makes the field's picture readable to a screen reader: a table interface stands for the field
// widget, and an interface for a single cell is made when first asked for. Qt reaches the table
// through the factory, and a cell's text is worked out from the current game state and the
// revealed look when it is read. The functions in FieldAccessibility send the events. They share,
// in the table object, what was last told, the news of an action and the state from before it. An
// action is bracketed by ActionStarts and ActionEnds, and repaints in between stay silent.
// CounterTexts adds labels for the counters and the result, and may take over the telling of an
// action that wins.
constexpr char kRoleProperty[] = "kelvaroAccessibleRole";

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

// The number an opened cell shows: the powers of the mines around it.
int ShownNumber(const Minefield& field, int x, int y) {
    int sum = 0;
    for (int nx = std::max(1, x - 1); nx <= std::min<int>(field.FieldWidth, x + 1); ++nx) {
        for (int ny = std::max(1, y - 1); ny <= std::min<int>(field.FieldHeight, y + 1); ++ny) {
            if (nx != x || ny != y) {
                sum += field.MineGrid(nx, ny);
            }
        }
    }
    return sum;
}

QString OpenedName(const Minefield& field, int x, int y) {
    const int number = ShownNumber(field, x, y);
    return number == 0 ? QStringLiteral("открыта, пусто")
                       : QStringLiteral("открыта, %1").arg(number);
}

// A widget given its role by SetAccessibleRole; a link is pressed through its Clicked() signal.
class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (role() == QAccessible::Link) {
            // Put first, so that a reader that offers only the first action offers the press.
            names.prepend(pressAction());
        }
        return names;
    }
    void doAction(const QString& name) override {
        if (role() == QAccessible::Link && name == pressAction()) {
            // Looked up by name at run time: a widget with the Link role needs an invokable
            // Clicked() without arguments, and renaming it would break the press without a compile
            // error.
            QMetaObject::invokeMethod(widget(), "Clicked");
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

// Qt asks again with the names of the base classes when a factory returns null, which the class
// name test turns away. The field is tested before the role property, so a role set on the field
// widget has no effect. Null leaves the widget to Qt's own interfaces.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType() ||
        className != QLatin1String(object->metaObject()->className())) {
        return nullptr;  // asked once, for the object's own class
    }
    auto* widget = static_cast<QWidget*>(object);
    if (auto* field = qobject_cast<FieldPictureWidget*>(widget)) {
        return new FieldTableAccessible(field);
    }
    const QVariant role = widget->property(kRoleProperty);
    if (role.isValid()) {
        return new RoleAccessible(widget, static_cast<QAccessible::Role>(role.toInt()));
    }
    return nullptr;
}

// Makes the interface if there is none yet, so callers that should cost nothing without a screen
// reader check QAccessible::isActive() first. The cast relies on Factory having made the
// interface, hence on InstallAccessibility having run before.
FieldTableAccessible* TableOf(FieldPictureWidget& field) {
    return static_cast<FieldTableAccessible*>(QAccessible::queryAccessibleInterface(&field));
}

void Tell(QAccessibleInterface* cell, QAccessible::Event type) {
    QAccessibleEvent event(cell, type);
    QAccessible::updateAccessibility(&event);
}

// False before a game is attached as well as for a cursor outside the field; the functions below
// rely on it before they read the grids or use a cell's pointer.
bool CursorInField(const FieldPictureWidget& field) {
    return field.Field != nullptr && field.Field->InField(field.Cursor.X, field.Cursor.Y);
}

// Sends the focus to the cursor's cell and notes what it reads.
void TellCursorCell(FieldPictureWidget& field) {
    FieldTableAccessible* table = TableOf(field);
    if (!CursorInField(field)) {
        return;
    }
    // Old news goes before the focus is told, or the reader would read it as the description of
    // the cell it arrives at. 0 matches no cell, as coordinates start at 1.
    table->NewsX = table->NewsY = 0;
    table->News.clear();
    QAccessibleInterface* cell = table->Cell(field.Cursor.X, field.Cursor.Y);
    table->ToldX = field.Cursor.X;
    table->ToldY = field.Cursor.Y;
    // Remembered so that a repaint that leaves the cell reading the same is not spoken a second
    // time.
    table->ToldName = cell->text(QAccessible::Name);
    Tell(cell, QAccessible::Focus);
}

// Tells the cursor's cell again when it reads differently from what was last told, or when there
// is news of an action: as a new cell taking the focus while the field has it, otherwise as a
// change of its name.
void TellChangedCell(FieldPictureWidget& field, const QString& news) {
    FieldTableAccessible* table = TableOf(field);
    const int x = field.Cursor.X;
    const int y = field.Cursor.Y;
    const QString name = CellName(*field.Field, field.Revealed, x, y);
    if (news.isEmpty() && table->ToldX == x && table->ToldY == y && table->ToldName == name) {
        return;
    }
    table->ToldX = x;
    table->ToldY = y;
    table->ToldName = name;
    // Stored before the event goes out, because the reader may ask for the cell's description
    // while handling it. A change without news wipes the previous news.
    table->NewsX = news.isEmpty() ? 0 : x;
    table->NewsY = news.isEmpty() ? 0 : y;
    table->News = news;
    if (field.hasFocus()) {
        // The old interface is replaced first: a focus event for the cell that already has the
        // focus could pass as no change and stay unspoken.
        Tell(table->RenewCell(x, y), QAccessible::Focus);
    } else {
        Tell(table->Cell(x, y), QAccessible::NameChanged);
    }
}

// Tells the action's cell with its news, once.
void TellAction(FieldPictureWidget& field) {
    FieldTableAccessible* table = TableOf(field);
    if (!table->Acting) {
        return;
    }
    // Cleared before the cursor check, so that leaving early does not keep PictureChanged silent
    // afterwards. A result that already told the action has cleared it too, and then nothing is
    // said here.
    table->Acting = false;
    if (!CursorInField(field)) {
        return;
    }
    TellChangedCell(field, ActionNews(*field.Field, field.Revealed, field.Cursor.X, field.Cursor.Y,
                                      table->StateBefore, table->OpenedBefore));
}

}  // namespace

// Returns the look to that of a running game; otherwise the tints of a lost game would name cells
// in the next one.
void RevealedLook::Clear() {
    Lost = false;
    Tints.Bytes.fill(NoTint);
    Crossed.Bytes.fill(0);
}

// Translates the colour a cell is painted with into the meaning that CellName reads. Other colours
// leave the cell's tint as it was.
void RevealedLook::Tinted(int x, int y, std::uint16_t colour) {
    switch (colour) {
        case kRightMarkColour:
            Tints(x, y) = RightMark;
            break;
        case kWrongMarkColour:
            Tints(x, y) = WrongMark;
            break;
        case kFatalCellColour:
            Tints(x, y) = FatalCell;
            break;
        default:
            break;
    }
}

// After a loss the order of the tests matters: an opened cell comes first, since a losing chord
// tints it, then an unopened mine by its tint, then a crossed-out mark. Cells that match none of
// these fall through to the names used during play, so an untouched empty cell still reads as
// closed.
QString CellName(const Minefield& field, const RevealedLook& look, int x, int y) {
    const std::uint8_t state = field.StateGrid(x, y);
    if (look.Lost) {
        const std::uint8_t tint = look.Tints(x, y);
        if (state == kOpened) {
            // A chord that lost highlights its own, opened cell.
            return tint == RevealedLook::FatalCell
                       ? OpenedName(field, x, y) + QStringLiteral(", причина проигрыша")
                       : OpenedName(field, x, y);
        }
        // Every mine that was not opened shows its picture now.
        if (const std::uint8_t mine = field.MineGrid(x, y); mine != kNoMine) {
            switch (tint) {
                case RevealedLook::FatalCell:
                    return QStringLiteral("взорвавшаяся мина");
                case RevealedLook::RightMark:
                    return QStringLiteral("мина, помечена верно");
                case RevealedLook::WrongMark:
                    return QStringLiteral("мина, помечена неверно");
                default:
                    return KindName(mine);
            }
        }
        if (look.Crossed(x, y) != 0) {
            return QStringLiteral("ошибочная пометка");
        }
    }
    if (state == kOpened) {
        return OpenedName(field, x, y);
    }
    // Relies on the mark constants being consecutive from kMini to kBig, with kClosed and kOpened
    // outside that range.
    if (state >= kMini && state <= kBig) {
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

int OpenedCells(const Minefield& field) {
    int opened = 0;
    for (int x = 1; x <= field.FieldWidth; ++x) {
        for (int y = 1; y <= field.FieldHeight; ++y) {
            opened += field.StateGrid(x, y) == kOpened ? 1 : 0;
        }
    }
    return opened;
}

// Works from the difference between now and the snapshot of ActionStarts. With 20 cells open
// before and 34 after, the news is 14 opened cells. Opening a single cell gives 1, which is not
// above 1, so only its name is told; a chord that opens one cell does report it, as its threshold
// is 0. Empty when nothing changed or the game is lost.
QString ActionNews(const Minefield& field, const RevealedLook& look, int x, int y,
                   std::uint8_t stateBefore, int openedBefore) {
    if (look.Lost) {
        return {};
    }
    const std::uint8_t state = field.StateGrid(x, y);
    if (stateBefore == kOpened || state == kOpened) {
        // A chord tells any cell it opened; an opening, the cells beyond its own.
        const int opened = OpenedCells(field) - openedBefore;
        return opened > (stateBefore == kOpened ? 0 : 1)
                   ? QStringLiteral("открыто клеток: %1").arg(opened)
                   : QString();
    }
    if (state == stateBefore) {
        return {};
    }
    // The counters as they stand after the marks, whether or not they were painted yet.
    Minefield counted = field;
    RecountBombsLeft(counted);
    // A mark that was set names its own counter, even when it replaced another kind; a mark that
    // was removed names the counter of the kind that was there. Only one counter is told.
    switch (state != kClosed ? state : stateBefore) {
        case kMini:
            return MiniCounterName(counted.MiniBombsLeft);
        case kMid:
            return MidCounterName(counted.MidBombsLeft);
        default:
            return BigCounterName(counted.BigBombsLeft);
    }
}

void InstallAccessibility() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(Factory);
    }
    // Outside the guard, so it runs on every call and has to bear being repeated.
    ReaderModifier::Install();
}

void SetAccessibleRole(QWidget& widget, QAccessible::Role role) {
    // Set before the query below, which itself makes an interface when there is none: that one
    // then already has the right role and is kept.
    widget.setProperty(kRoleProperty, static_cast<int>(role));
    // A label tells its text while it is being made, which leaves an interface of its base class
    // behind; the next one asked for is made with the role.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
        made != nullptr && made->role() != role) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

namespace FieldAccessibility {

void CursorMoved(FieldPictureWidget& field) {
    if (QAccessible::isActive()) {
        TellCursorCell(field);
    }
}

void PictureChanged(FieldPictureWidget& field) {
    // The order of the tests matters: TableOf would create the interface, so it is reached only
    // with a reader active and the cursor in the field.
    if (!QAccessible::isActive() || !CursorInField(field) || TableOf(field)->Acting) {
        return;  // a key's action is told when it ends
    }
    TellChangedCell(field, {});
}

// Has to run before the rules change the field, as it takes the snapshot that ActionNews compares
// with. From here until the action is told, PictureChanged says nothing, so a move that repaints
// many times is spoken once.
void ActionStarts(FieldPictureWidget& field) {
    if (!QAccessible::isActive() || !CursorInField(field)) {
        return;
    }
    FieldTableAccessible* table = TableOf(field);
    table->Acting = true;
    table->StateBefore = field.Field->StateGrid(field.Cursor.X, field.Cursor.Y);
    table->OpenedBefore = OpenedCells(*field.Field);
}

void ActionEnds(FieldPictureWidget& field) {
    if (QAccessible::isActive()) {
        TellAction(field);
    }
}

void NewGame(FieldPictureWidget& field) {
    // The cells are forgotten even with no screen reader: one started later must not find the
    // cells of another size.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&field)) {
        // Done before the reset event below, so that a reader that asks for cells in answer gets
        // ones of the new field.
        static_cast<FieldTableAccessible*>(made)->ForgetCells();
    }
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleTableModelChangeEvent reset(&field, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
    if (field.hasFocus()) {
        TellCursorCell(field);
    }
}

void FocusTaken(FieldPictureWidget& field) {
    if (!QAccessible::isActive()) {
        return;
    }
    // Qt tells the focus of the field itself right after this; the cell follows it.
    QPointer<FieldPictureWidget> alive(&field);
    QMetaObject::invokeMethod(
        &field,
        [alive] {
            // The focus may have moved on by the time the queued call runs; telling the cell then
            // would pull the reader back to the field.
            if (alive != nullptr && alive->hasFocus()) {
                TellCursorCell(*alive);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace FieldAccessibility

FieldTableAccessible::FieldTableAccessible(FieldPictureWidget* field)
    : QAccessibleWidget(field, QAccessible::Table) {}

// The cells keep a plain pointer to this table and are registered with QAccessible, so they have
// to be deleted before it goes.
FieldTableAccessible::~FieldTableAccessible() {
    ForgetCells();
}

FieldPictureWidget* FieldTableAccessible::Field() const {
    return static_cast<FieldPictureWidget*>(widget());
}

int FieldTableAccessible::Width() const {
    // No widget or no game gives 0, which makes the table empty and lets the range checks in Cell
    // and child reject any index.
    const FieldPictureWidget* field = Field();
    return field != nullptr && field->Field != nullptr ? field->Field->FieldWidth : 0;
}

int FieldTableAccessible::Height() const {
    const FieldPictureWidget* field = Field();
    return field != nullptr && field->Field != nullptr ? field->Field->FieldHeight : 0;
}

// Cells are made on demand and kept by index, row by row: in a field 21 wide, cell (3, 2) has
// index 1 * 21 + 2 = 23. Outside the field the result is null.
QAccessibleInterface* FieldTableAccessible::Cell(int x, int y) const {
    if (x < 1 || y < 1 || x > Width() || y > Height()) {
        return nullptr;
    }
    const int index = (y - 1) * Width() + (x - 1);
    if (const auto found = Cells.find(index); found != Cells.end()) {
        return QAccessible::accessibleInterface(found->second);
    }
    auto* cell = new FieldCellAccessible(this, x, y);
    // Registering hands the cell to QAccessible, so only its id is kept here and it is deleted
    // through that id. Callers do not own the pointer they get.
    Cells[index] = QAccessible::registerAccessibleInterface(cell);
    return cell;
}

// Deletes the cached cell and makes another for the same place. Pointers got earlier from Cell for
// this place are invalid afterwards.
QAccessibleInterface* FieldTableAccessible::RenewCell(int x, int y) {
    if (x < 1 || y < 1 || x > Width() || y > Height()) {
        return nullptr;
    }
    const int index = (y - 1) * Width() + (x - 1);
    if (const auto found = Cells.find(index); found != Cells.end()) {
        QAccessible::deleteAccessibleInterface(found->second);
        Cells.erase(found);
    }
    return Cell(x, y);
}

// Needed whenever the size may change, because an index depends on the width: 23 is cell (3, 2) at
// width 21 but (6, 3) at width 9, while a kept cell holds its old coordinates. What was told is
// dropped as well, so the first cell of a new game is not taken for one already spoken.
void FieldTableAccessible::ForgetCells() {
    for (const auto& [index, id] : Cells) {
        QAccessible::deleteAccessibleInterface(id);
    }
    Cells.clear();
    ToldX = ToldY = 0;
    ToldName.clear();
    NewsX = NewsY = 0;
    News.clear();
    Acting = false;
}

QAccessible::Role FieldTableAccessible::role() const {
    return QAccessible::Table;
}

QString FieldTableAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) {
        return QStringLiteral("Минное поле");
    }
    return QAccessibleWidget::text(t);
}

int FieldTableAccessible::childCount() const {
    return Width() * Height();
}

// The reverse of the index in Cell: 23 at width 21 gives x = 23 % 21 + 1 = 3 and y = 23 / 21 + 1 =
// 2. With no game the child count is 0, so the check returns before the division by the width.
QAccessibleInterface* FieldTableAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    return Cell(index % Width() + 1, index / Width() + 1);
}

int FieldTableAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // The role is tested before the cast, since an interface of another kind has no Table, X or Y
    // to read.
    if (child == nullptr || child->role() != QAccessible::Cell) {
        return -1;
    }
    const auto* cell = static_cast<const FieldCellAccessible*>(child);
    // Turns away cells of another table and cells outside the present size, whose index would
    // belong to some other cell.
    if (cell->Table != this || cell->X > Width() || cell->Y > Height()) {
        return -1;
    }
    return (cell->Y - 1) * Width() + (cell->X - 1);
}

QAccessibleInterface* FieldTableAccessible::childAt(int x, int y) const {
    const QWidget* field = widget();
    const QPoint p = field->mapFromGlobal(QPoint(x, y));
    if (!field->rect().contains(p)) {
        return nullptr;
    }
    // Whole-number division gives a 0-based cell, and 1 is added for the field's coordinates. A
    // point in the widget but past the last cell ends as null in Cell.
    return Cell(p.x() / kCellPixels + 1, p.y() / kCellPixels + 1);
}

QAccessibleInterface* FieldTableAccessible::focusChild() const {
    const FieldPictureWidget* field = Field();
    if (field == nullptr || !field->hasFocus()) {
        return nullptr;
    }
    return Cell(field->Cursor.X, field->Cursor.Y);
}

void* FieldTableAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TableInterface) {
        // The cast to the exact base matters: the caller gets a void pointer and treats it as that
        // interface, whose address may differ from that of the whole object.
        return static_cast<QAccessibleTableInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
}

QAccessibleInterface* FieldTableAccessible::cellAt(int row, int column) const {
    // Qt counts rows and columns from 0 and names the row first; the field counts from 1 with x
    // first. Row 1, column 2 is therefore cell (3, 2).
    return Cell(column + 1, row + 1);
}

QString FieldTableAccessible::columnDescription(int column) const {
    return QString::number(column + 1);
}

QString FieldTableAccessible::rowDescription(int row) const {
    return QString::number(row + 1);
}

int FieldTableAccessible::columnCount() const {
    return Width();
}

int FieldTableAccessible::rowCount() const {
    return Height();
}

FieldCellAccessible::FieldCellAccessible(const FieldTableAccessible* table, int x, int y)
    : Table(table), X(x), Y(y) {}

// Checked anew at each call, as the widget may be gone or its field replaced while the cell object
// still exists; text() depends on it before touching the grids.
bool FieldCellAccessible::isValid() const {
    const FieldPictureWidget* field = Table->Field();
    return field != nullptr && field->Field != nullptr && field->Field->InField(X, Y);
}

QWindow* FieldCellAccessible::window() const {
    return Table->window();
}

QAccessibleInterface* FieldCellAccessible::parent() const {
    return const_cast<FieldTableAccessible*>(Table);
}

QAccessibleInterface* FieldCellAccessible::table() const {
    return parent();
}

QString FieldCellAccessible::text(QAccessible::Text t) const {
    if (!isValid()) {
        return {};
    }
    if (t == QAccessible::Description) {
        // The description is the news of the last action, and only for the cell it happened on, so
        // moving over other cells does not repeat it.
        return Table->NewsX == X && Table->NewsY == Y ? Table->News : QString();
    }
    if (t != QAccessible::Name) {
        return {};
    }
    const FieldPictureWidget* field = Table->Field();
    return CellName(*field->Field, field->Revealed, X, Y);
}

QRect FieldCellAccessible::rect() const {
    const FieldPictureWidget* field = Table->Field();
    if (field == nullptr) {
        return {};
    }
    const QPoint topLeft = field->mapToGlobal(QPoint((X - 1) * kCellPixels, (Y - 1) * kCellPixels));
    return {topLeft, QSize(kCellPixels, kCellPixels)};
}

QAccessible::State FieldCellAccessible::state() const {
    QAccessible::State state;
    state.focusable = true;
    const FieldPictureWidget* field = Table->Field();
    // A hidden field reports its cells as invisible and stops there, without a focused state.
    if (field == nullptr || !field->isVisible()) {
        state.invisible = true;
        return state;
    }
    state.focused = field->hasFocus() && field->Cursor.X == X && field->Cursor.Y == Y;
    return state;
}

void* FieldCellAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TableCellInterface) {
        return static_cast<QAccessibleTableCellInterface*>(this);
    }
    return nullptr;
}

CounterTexts::CounterTexts(QWidget* parent)
    : Big(new QLabel(parent)),
      Mid(new QLabel(parent)),
      Mini(new QLabel(parent)),
      Result(new QLabel(parent)) {
    for (QLabel* label : {Big, Mid, Mini, Result}) {
        // Clicks pass through to whatever lies beneath, as the labels exist only for the reader.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->hide();
    }
    // A screen reader speaks a notification as it shows.
    SetAccessibleRole(*Result, QAccessible::Notification);
}

// For a win, the action's cell and its news become the description of the result, so they are
// spoken together, for example "открыта, 2. открыто клеток: 14". It has to run before the Update
// that shows the result and before ActionEnds. A loss leaves the description empty and the action
// still to be told by ActionEnds.
void CounterTexts::ResultShows(FieldPictureWidget& field, bool won) {
    Result->setAccessibleDescription({});
    if (!QAccessible::isActive() || !won || !CursorInField(field)) {
        return;
    }
    FieldTableAccessible* table = TableOf(field);
    // Takes the action over: with Acting cleared, ActionEnds finds nothing left to tell. If no
    // action was under way, the result goes without a description.
    if (!std::exchange(table->Acting, false)) {
        return;
    }
    const int x = field.Cursor.X;
    const int y = field.Cursor.Y;
    const QString news =
        ActionNews(*field.Field, field.Revealed, x, y, table->StateBefore, table->OpenedBefore);
    // Noted as told, so that a later repaint of the same look does not speak the cell again after
    // the result.
    table->ToldX = x;
    table->ToldY = y;
    table->ToldName = CellName(*field.Field, field.Revealed, x, y);
    Result->setAccessibleDescription(
        news.isEmpty() ? table->ToldName : table->ToldName + QStringLiteral(". ") + news);
}

void CounterTexts::Update(const Minefield& field, const CounterStrip& strip) {
    // Each over its icon and two digits: 15 + 1 + 13 + 2 + 13 pixels, from the icon's top.
    const auto follow = [](QLabel* label, const PictureControl& icon, const QString& name) {
        label->setGeometry(icon.Left, icon.Top, 44, 15);
        // Setting a name notifies the reader, so an unchanged counter is left alone.
        if (label->accessibleName() != name) {
            label->setAccessibleName(name);
        }
        label->setVisible(icon.Visible);
    };
    follow(Big, strip.OriginalBigBomb, BigCounterName(field.BigBombsLeft));
    follow(Mid, strip.OriginalMidBomb, MidCounterName(field.MidBombsLeft));
    follow(Mini, strip.OriginalMiniBomb, MiniCounterName(field.MiniBombsLeft));

    const PictureControl* banner = strip.WinImage.Visible    ? &strip.WinImage
                                   : strip.LoseImage.Visible ? &strip.LoseImage
                                                             : nullptr;
    if (banner == nullptr) {
        // Cancels a show still queued from a loss, which would otherwise bring the old result up
        // in a new game.
        ResultPending = false;
        Result->hide();
        return;
    }
    const QString text =
        banner == &strip.WinImage ? QStringLiteral("ВЫ ПОБЕДИЛИ") : QStringLiteral("ВЫ ПРОИГРАЛИ");
    // Repeated updates with the same banner only move the label; showing it again would speak the
    // result twice. isHidden() is used rather than isVisible(), which is also false while just the
    // parent is off the screen.
    const bool told = (!Result->isHidden() || ResultPending) && Result->accessibleName() == text;
    Result->setGeometry(banner->Left, banner->Top, banner->Picture.width(),
                        banner->Picture.height());
    if (told) {
        return;
    }
    Result->setAccessibleName(text);
    if (banner == &strip.WinImage) {
        Result->show();
        return;
    }
    // A loss paints its reveal after its banner: the result follows once the input that lost is
    // handled, after the cell it lost on.
    ResultPending = true;
    QMetaObject::invokeMethod(
        Result,
        [this] {
            // The flag is tested again because a new game may have started since the call was
            // queued.
            if (ResultPending) {
                ResultPending = false;
                Result->show();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace kelvaro
