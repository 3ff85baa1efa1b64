// The field as a screen reader finds it: a table of named cells whose focus is the cursor's cell.
#include "field_table_accessible.h"

#include <QWidget>

#include <utility>

#include "cell_words.h"
#include "field_announcer.h"
#include "field_picture.h"

namespace kelvaro {

FieldTableAccessible::FieldTableAccessible(FieldPictureWidget* field)
    : QAccessibleWidget(field, QAccessible::Table) {}

// The cells are registered with QAccessible and hold a plain pointer back to this table, so they
// are deleted before it goes.
FieldTableAccessible::~FieldTableAccessible() {
    ForgetCells();
}

FieldPictureWidget* FieldTableAccessible::Field() const {
    return static_cast<FieldPictureWidget*>(widget());
}

// Zero without a widget or a game, as Height is: childCount is then 0 and Cell turns down every
// coordinate.
int FieldTableAccessible::Width() const {
    const FieldPictureWidget* field = Field();
    return field != nullptr && field->Field != nullptr ? field->Field->FieldWidth : 0;
}

int FieldTableAccessible::Height() const {
    const FieldPictureWidget* field = Field();
    return field != nullptr && field->Field != nullptr ? field->Field->FieldHeight : 0;
}

// Cells are made when first asked for and kept, so asking again gives the same interface until it
// is retired or forgotten. Coordinates count from 1; outside the field the answer is null.
QAccessibleInterface* FieldTableAccessible::Cell(int x, int y) const {
    if (x < 1 || y < 1 || x > Width() || y > Height()) {
        return nullptr;
    }
    // Row by row from 0: in a field 9 wide, cell (3, 2) has index 1 * 9 + 2 = 11.
    const int index = (y - 1) * Width() + (x - 1);
    if (const auto found = Cells.find(index); found != Cells.end()) {
        return QAccessible::accessibleInterface(found->second.Id);
    }
    auto* cell = new FieldCellAccessible(this, x, y);
    // The name kept beside the id is what RenewChangedCells later compares with the field.
    Cells[index] = {QAccessible::registerAccessibleInterface(cell), cell->text(QAccessible::Name)};
    return cell;
}

// Puts a new interface in the cell's place, which a reader takes for another object and reads in
// full. The old one goes on answering with read, or with the name last noted here when read is
// empty.
QAccessibleInterface* FieldTableAccessible::RenewCell(int x, int y, std::optional<QString> read) {
    if (x < 1 || y < 1 || x > Width() || y > Height()) {
        return nullptr;
    }
    const int index = (y - 1) * Width() + (x - 1);
    if (const auto found = Cells.find(index); found != Cells.end()) {
        // Retired before the erase, since both the id and the name come out of the entry.
        Retire(found->second.Id, read ? std::move(*read) : found->second.Name);
        Cells.erase(found);
    }
    return Cell(x, y);
}

// Looks only at cells already made. A changed one is retired and not replaced at once: the next
// call of Cell makes it anew.
void FieldTableAccessible::RenewChangedCells(int keepX, int keepY) {
    const FieldPictureWidget* field = Field();
    if (field == nullptr || field->Field == nullptr) {
        return;
    }
    const int keep = (keepY - 1) * Width() + (keepX - 1);
    for (auto made = Cells.begin(); made != Cells.end();) {
        // The index turned back: 11 in a field 9 wide gives x = 11 % 9 + 1 = 3 and y = 11 / 9 + 1
        // = 2.
        const int x = made->first % Width() + 1;
        const int y = made->first / Width() + 1;
        QString name = CellName(*field->Field, x, y);
        if (name == made->second.Name) {
            ++made;
        } else if (made->first == keep) {
            // This cell keeps its interface, as the announcer renews it or tells its name change
            // itself. The old name is lost here, which is why RenewCell can be handed the one last
            // told.
            made->second.Name = std::move(name);
            ++made;
        } else {
            Retire(made->second.Id, made->second.Name);
            made = Cells.erase(made);
        }
    }
}

// A retired cell stays registered, so that a reader still asking about it gets the old name;
// ForgetCells deletes it.
void FieldTableAccessible::Retire(QAccessible::Id id, QString name) {
    if (auto* cell = dynamic_cast<FieldCellAccessible*>(QAccessible::accessibleInterface(id))) {
        cell->RetiredName = std::move(name);
    }
    Retired.push_back(id);
}

// Retired cells go too. Indices depend on the width, so none may outlive a change of the field's
// size.
void FieldTableAccessible::ForgetCells() {
    for (const auto& [index, made] : Cells) {
        QAccessible::deleteAccessibleInterface(made.Id);
    }
    Cells.clear();
    for (const QAccessible::Id id : Retired) {
        QAccessible::deleteAccessibleInterface(id);
    }
    Retired.clear();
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

// Multiplies Width and Height, since columnCount and rowCount would also tell the announcer that a
// reader is asking.
int FieldTableAccessible::childCount() const {
    return Width() * Height();
}

QAccessibleInterface* FieldTableAccessible::child(int index) const {
    // Also keeps the division below from a width of 0, where childCount is 0.
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    return Cell(index % Width() + 1, index / Width() + 1);
}

int FieldTableAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Any interface may be asked about; only a cell of this table is one of its children.
    const auto* cell = dynamic_cast<const FieldCellAccessible*>(child);
    if (cell == nullptr || cell->Table != this || cell->X > Width() || cell->Y > Height()) {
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
    // Pixels count from 0 and cells from 1: the first kCellPixels pixels belong to column 1, the
    // next one to column 2.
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
        return static_cast<QAccessibleTableInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
}

// Qt gives the row first and counts from 0: cellAt(1, 2) is Cell(3, 2).
QAccessibleInterface* FieldTableAccessible::cellAt(int row, int column) const {
    return Cell(column + 1, row + 1);
}

QString FieldTableAccessible::columnDescription(int column) const {
    return QString::number(column + 1);
}

QString FieldTableAccessible::rowDescription(int row) const {
    return QString::number(row + 1);
}

// A reader asks the table's size as it presents the field's own focus.
void FieldTableAccessible::SizeAsked() const {
    const FieldPictureWidget* field = Field();
    // The listener may be absent or of another type; then nobody is told.
    if (auto* told = field != nullptr ? dynamic_cast<FieldAnnouncer*>(field->Listener) : nullptr) {
        told->FieldPresented();
    }
}

int FieldTableAccessible::columnCount() const {
    // Puts off a cell that waits after the field took the keyboard; with none waiting, the
    // announcer ignores it.
    SizeAsked();
    return Width();
}

int FieldTableAccessible::rowCount() const {
    SizeAsked();
    return Height();
}

FieldCellAccessible::FieldCellAccessible(const FieldTableAccessible* table, int x, int y)
    : Table(table), X(x), Y(y) {}

// False for a place beyond the present field; text relies on this check before it reads the game.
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
    const FieldPictureWidget* field = Table->Field();
    if (t == QAccessible::Description) {
        // The replacement stands at the same place, and the news is its to tell.
        if (RetiredName) {
            return {};
        }
        const auto* told = dynamic_cast<const FieldAnnouncer*>(field->Listener);
        return told != nullptr ? told->NewsFor(X, Y) : QString();
    }
    if (t != QAccessible::Name) {
        return {};
    }
    return RetiredName ? *RetiredName : CellName(*field->Field, X, Y);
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
    if (field == nullptr || !field->isVisible()) {
        state.invisible = true;
        return state;
    }
    // A retired cell shares its coordinates with its replacement, so it must not claim the focus
    // as well.
    state.focused =
        !RetiredName && field->hasFocus() && field->Cursor.X == X && field->Cursor.Y == Y;
    return state;
}

void* FieldCellAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TableCellInterface) {
        // The cast comes before the pointer turns into void*, because the caller casts it straight
        // back to the table cell interface.
        return static_cast<QAccessibleTableCellInterface*>(this);
    }
    return nullptr;
}

}  // namespace kelvaro
