// What a screen reader gets: the field as a table of named cells whose focus follows the
// keyboard's cursor, the counters, the result, the caption and the other windows' controls.
#include <QAccessible>
#include <QAction>
#include <QDBusConnection>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "cell_words.h"
#include "counter_texts.h"
#include "field_announcer.h"
#include "field_table_accessible.h"
#include "help_windows.h"
#include "options_dialog.h"
#include "reader_keys.h"
#include "screen_reader_status.h"
#include "shell_support.h"

namespace kelvaro::test {
namespace {

using namespace std::chrono_literals;

// An event as the screen reader would have read it when it came.
struct Heard {
    QAccessible::Event Type;
    QObject* Object;
    QAccessible::Role Role;
    QString Name;
    QString Description;
    QAccessible::Id Id;
};

std::vector<Heard>& Events() {
    static std::vector<Heard> events;
    return events;
}

void Record(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    Events().push_back({event->type(), event->object(),
                        iface != nullptr ? iface->role() : QAccessible::NoRole,
                        iface != nullptr ? iface->text(QAccessible::Name) : QString(),
                        iface != nullptr ? iface->text(QAccessible::Description) : QString(),
                        iface != nullptr ? QAccessible::uniqueId(iface) : 0});
}

QString NameOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
}

// Mines: big at (2, 2), a mini at (7, 7), a mid at (8, 8) and a big at (1, 8).
const std::vector<std::string> kFourMines = {
    "........",  //
    ".3......",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "......1.",  //
    "3......2",
};

class AccessibilityTest : public ::testing::Test {
protected:
    AccessibilityTest() {
        QAccessible::installUpdateHandler(Record);
        // As a screen reader would: without one, nothing is told. The reader runs as the tests
        // say, whatever the desktop running them has.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        ScreenReaderStatus::Follow(QDBusConnection(QString()));
        ScreenReaderStatus::SetRunning(true);
        Events().clear();
        w = std::make_unique<Window>();
        Time = std::make_unique<HandedTime>(Form().Time);
        w->Activate();
    }
    ~AccessibilityTest() override {
        Time.reset();
        w.reset();
        QAccessible::installUpdateHandler(nullptr);
        ScreenReaderStatus::SetRunning(false);
    }

    TMainForm& Form() { return *w->Form; }
    QAccessibleInterface* Table() {
        return QAccessible::queryAccessibleInterface(Form().FieldPicture);
    }
    QString Cell(int x, int y) {
        return Table()->tableInterface()->cellAt(y - 1, x - 1)->text(QAccessible::Name);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        w->Key(key, modifiers);
    }
    void GoTo(int x, int y) { w->GoTo(x, y); }
    // The events of a type, or only those about cells.
    std::vector<Heard> Of(QAccessible::Event type, bool cells = false) {
        std::vector<Heard> found;
        for (const Heard& e : Events()) {
            if (e.Type == type && (!cells || e.Role == QAccessible::Cell)) {
                found.push_back(e);
            }
        }
        return found;
    }

    SettingsPlace Settings;
    std::unique_ptr<Window> w;
    std::unique_ptr<HandedTime> Time;  // from the window's showing on
};

TEST_F(AccessibilityTest, TheFieldIsATableOfCellsRowByRow) {
    QAccessibleInterface* table = Table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Минное поле"));
    for (const QSize size : {QSize(8, 8), QSize(10, 7), QSize(35, 20)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        Events().clear();
        Form().DrawForm(static_cast<std::uint8_t>(size.width()),
                        static_cast<std::uint8_t>(size.height()));
        // The new table is told, then the cursor's cell in it, the field keeping the keyboard.
        const auto reset = std::find_if(Events().begin(), Events().end(), [](const Heard& e) {
            return e.Type == QAccessible::TableModelChanged;
        });
        ASSERT_NE(reset, Events().end()) << "no table reset told";
        EXPECT_TRUE(std::any_of(reset, Events().end(), [](const Heard& e) {
            return e.Type == QAccessible::Focus && e.Role == QAccessible::Cell;
        })) << "the cursor's cell of the new table was not told";
        QAccessibleTableInterface* grid = Table()->tableInterface();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->rowCount(), size.height());
        EXPECT_EQ(grid->columnCount(), size.width());
        EXPECT_EQ(Table()->childCount(), size.width() * size.height());
        QAccessibleInterface* cell = grid->cellAt(5, 3);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->role(), QAccessible::Cell);
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 5);
        EXPECT_EQ(cell->tableCellInterface()->columnIndex(), 3);
        EXPECT_EQ(cell->tableCellInterface()->table(), Table());
        EXPECT_EQ(Table()->indexOfChild(cell), 5 * size.width() + 3);
        EXPECT_EQ(Table()->child(5 * size.width() + 3), cell);
        EXPECT_EQ(cell->parent(), Table());
        EXPECT_EQ(cell->rect().topLeft(), Form().FieldPicture->mapToGlobal(QPoint(60, 100)));
        EXPECT_EQ(Table()->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
        // Just outside the field, on its frame, there is no cell.
        const QPoint corner = Form().FieldPicture->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(Table()->childAt(corner.x() - 1, corner.y() + 5), nullptr);
        EXPECT_EQ(Table()->childAt(corner.x() + 5, corner.y() - 1), nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("закрыта"));
        // The rows and columns are counted from 1.
        EXPECT_EQ(grid->rowDescription(5), QStringLiteral("6"));
        EXPECT_EQ(grid->columnDescription(3), QStringLiteral("4"));
    }
}

// Every cell reads as the picture shows it, through a game and its loss.
TEST_F(AccessibilityTest, EveryCellReadsAsItLooks) {
    LayMines(Form(), kFourMines);
    Key(Qt::Key_Space);
    EXPECT_EQ(Cell(1, 1), QStringLiteral("открыта, 3"));
    GoTo(4, 4);
    Key(Qt::Key_1);
    EXPECT_EQ(Cell(4, 4), QStringLiteral("закрыта, помечена: маленькая мина"));
    Key(Qt::Key_2);
    EXPECT_EQ(Cell(4, 4), QStringLiteral("закрыта, помечена: мина средних размеров"));
    Key(Qt::Key_3);
    EXPECT_EQ(Cell(4, 4), QStringLiteral("закрыта, помечена: большая мина"));
    Key(Qt::Key_1);
    Key(Qt::Key_Right);
    Key(Qt::Key_Space);  // (5, 4) opens everything it can reach
    EXPECT_EQ(Cell(5, 5), QStringLiteral("открыта, пусто"));
    EXPECT_EQ(Cell(6, 6), QStringLiteral("открыта, 1"));
    EXPECT_EQ(Cell(8, 8), QStringLiteral("закрыта"));
    GoTo(2, 2);
    Key(Qt::Key_3);
    GoTo(7, 7);
    Key(Qt::Key_2);
    GoTo(8, 8);
    Key(Qt::Key_Space);

    ASSERT_TRUE(Form().Field.GameOver);
    const struct {
        int x, y;
        const char* name;
    } table[] = {
        {2, 2, "мина, помечена верно"}, {7, 7, "мина, помечена неверно"},
        {4, 4, "ошибочная пометка"},    {1, 8, "большая мина"},
        {8, 8, "взорвавшаяся мина"},    {1, 1, "открыта, 3"},
        {5, 5, "открыта, пусто"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(Cell(row.x, row.y), QString::fromUtf8(row.name)) << row.x << "," << row.y;
    }
    // A new game forgets the reveal.
    Key(Qt::Key_F2);
    EXPECT_EQ(Cell(2, 2), QStringLiteral("закрыта"));
}

// The cursor is the focus: each move tells the focus of its cell, and a change of the cell under
// it tells its new name as it happens.
TEST_F(AccessibilityTest, TheCursorIsTheFocusAndItsCellTellsItsChanges) {
    EXPECT_TRUE(Form().FieldPicture->hasFocus());
    LayMines(Form(), kFourMines);
    QTest::qWait(0);  // the focus of the new game's field is told once the window is idle
    Events().clear();
    Key(Qt::Key_Right);
    std::vector<Heard> focus = Of(QAccessible::Focus, true);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].Role, QAccessible::Cell);
    EXPECT_EQ(focus[0].Name, QStringLiteral("закрыта"));
    QAccessibleInterface* focused = Table()->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->tableCellInterface()->columnIndex(), 1);
    EXPECT_EQ(focused->tableCellInterface()->rowIndex(), 0);
    EXPECT_TRUE(focused->state().focused);
    EXPECT_FALSE(Table()->tableInterface()->cellAt(0, 0)->state().focused);

    // A changed cell is told as a new cell taking the focus: a screen reader drops a change of
    // a cell's name, and reads a cell it already read only when it is a new one.
    Key(Qt::Key_Left);
    const QAccessible::Id before = QAccessible::uniqueId(Table()->tableInterface()->cellAt(0, 0));
    Events().clear();
    Key(Qt::Key_Space);
    std::vector<Heard> told = Of(QAccessible::Focus, true);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].Name, QStringLiteral("открыта, 3"));
    EXPECT_NE(told[0].Id, before);
    EXPECT_EQ(told[0].Id, QAccessible::uniqueId(Table()->tableInterface()->cellAt(0, 0)));
    EXPECT_EQ(QAccessible::uniqueId(Table()->focusChild()), told[0].Id);
    EXPECT_TRUE(Of(QAccessible::NameChanged, true).empty());

    // A key that changes nothing tells nothing; a mark tells its name.
    Events().clear();
    Key(Qt::Key_1);
    EXPECT_TRUE(Of(QAccessible::Focus, true).empty());
    Key(Qt::Key_Down);
    Events().clear();
    Key(Qt::Key_M);
    told = Of(QAccessible::Focus, true);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].Name, QStringLiteral("закрыта, помечена: маленькая мина"));

    // Without the focus on the field no cell has the focus, and a change is told as a change of
    // the cell's name.
    Form().FieldPicture->clearFocus();
    EXPECT_EQ(Table()->focusChild(), nullptr);
    Events().clear();
    Form().FieldPicture->Cursor.Y = 1;
    Form().Game->FieldPictureMouseUp(MouseButton::Middle, {}, Px(1), Px(1));  // a chord: nothing
    Form().Screen->RefreshField();
    EXPECT_TRUE(Of(QAccessible::Focus, true).empty());
    Form().FieldPicture->Cursor.Y = 3;
    Form().Screen->RefreshField();
    Events().clear();
    Form().Game->FieldPictureMouseDown(MouseButton::Right, {}, Px(1), Px(3));
    Form().Game->FieldPictureMouseUp(MouseButton::Right, {}, Px(1), Px(3));
    EXPECT_TRUE(Of(QAccessible::Focus, true).empty());
    told = Of(QAccessible::NameChanged, true);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].Name, QStringLiteral("закрыта, помечена: маленькая мина"));
    EXPECT_EQ(told[0].Id, QAccessible::uniqueId(Table()->tableInterface()->cellAt(2, 0)));
}

// Each key that acts tells its cell once, when all its clicks are done, and what it did beyond
// the cell's look as the cell's description: how many cells it opened, or the counter of the
// kind it marked.
TEST_F(AccessibilityTest, EachKeyTellsItsCellOnceWithWhatItDid) {
    LayMines(Form(),
             kFourMines);  // a big mine at (2, 2) and (1, 8), a mini at (7, 7), a mid at (8, 8)
    const auto opened = [this] {
        int count = 0;
        for (int x = 1; x <= 8; ++x) {
            for (int y = 1; y <= 8; ++y) {
                count += Form().Field.StateGrid(x, y) == kOpened ? 1 : 0;
            }
        }
        return count;
    };
    const struct {
        int x, y;
        std::vector<Qt::Key> keys;
        const char* name;         // nothing told when empty
        const char* description;  // "*" for the count of cells opened
    } table[] = {
        {1, 1, {Qt::Key_Space}, "открыта, 3", ""},  // one cell opened: no count
        {2, 2, {Qt::Key_3}, "закрыта, помечена: большая мина", "Больших мин: 1"},
        {1, 1, {Qt::Key_Return}, "открыта, 3", "открыто клеток: 2"},  // a chord
        {1, 1, {Qt::Key_Return}, "", ""},                             // nothing more to open
        {5, 4, {Qt::Key_Space}, "открыта, пусто", "*"},
        {8, 8, {Qt::Key_2}, "закрыта, помечена: мина средних размеров", "Средних мин: 0"},
        {8, 8, {Qt::Key_0}, "закрыта", "Средних мин: 1"},
        {8, 8, {Qt::Key_M}, "закрыта, помечена: маленькая мина", "Маленьких мин: 0"},
        {8, 8, {Qt::Key_Space}, "", ""},  // a marked cell does not open
        {8, 8, {Qt::Key_3}, "закрыта, помечена: большая мина", "Больших мин: 0. Маленьких мин: 1"},
        {8,
         8,
         {Qt::Key_1},
         "закрыта, помечена: маленькая мина",
         "Маленьких мин: 0. Больших мин: 1"},
        {8, 8, {Qt::Key_3}, "закрыта, помечена: большая мина", "Больших мин: 0. Маленьких мин: 1"},
        {8, 8, {Qt::Key_Delete}, "закрыта", "Больших мин: 1"},
        {8, 8, {Qt::Key_Space}, "взорвавшаяся мина", ""},  // a loss says no more
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.x << "," << row.y << " " << row.name);
        GoTo(row.x, row.y);
        const int before = opened();
        Events().clear();
        for (const Qt::Key key : row.keys) {
            Key(key);
        }
        const std::vector<Heard> told = Of(QAccessible::Focus, true);
        if (QString::fromUtf8(row.name).isEmpty()) {
            EXPECT_TRUE(told.empty()) << told.front().Name.toStdString();
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].Name, QString::fromUtf8(row.name));
        const QString description = QString::fromUtf8(row.description);
        EXPECT_EQ(told[0].Description,
                  description == QStringLiteral("*")
                      ? QStringLiteral("открыто клеток: %1").arg(opened() - before)
                      : description);
    }
    // The news goes with the cursor.
    Key(Qt::Key_F2);
    LayMines(Form(), kFourMines);
    GoTo(5, 4);
    Key(Qt::Key_Space);
    EXPECT_FALSE(Table()->focusChild()->text(QAccessible::Description).isEmpty());
    Key(Qt::Key_Left);
    Key(Qt::Key_Right);
    EXPECT_TRUE(Table()->focusChild()->text(QAccessible::Description).isEmpty());
}

// A screen reader's own keys do nothing in the field while one runs: the keypad's, and any key
// pressed with its modifier (Insert, or Caps Lock) held. Without one the keypad is the field's.
TEST_F(AccessibilityTest, AScreenReadersKeysStayOutOfTheField) {
    const struct {
        bool readerRuns;
        Qt::Key held;  // Qt::Key_unknown for none
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } table[] = {
        {true, Qt::Key_unknown, Qt::Key_Enter, Qt::KeypadModifier, false},
        {true, Qt::Key_unknown, Qt::Key_Space, Qt::NoModifier, true},
        {true, Qt::Key_unknown, Qt::Key_Return, Qt::NoModifier, true},
        {true, Qt::Key_Insert, Qt::Key_Space, Qt::NoModifier, false},
        {true, Qt::Key_CapsLock, Qt::Key_Return, Qt::NoModifier, false},
        {false, Qt::Key_unknown, Qt::Key_Enter, Qt::KeypadModifier, true},
        {false, Qt::Key_Insert, Qt::Key_Space, Qt::NoModifier, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.readerRuns << " " << row.held << " " << row.key);
        Key(Qt::Key_F2);
        LayMines(Form(), kTwoMines);
        GoTo(1, 1);
        ScreenReaderStatus::SetRunning(row.readerRuns);
        if (row.held != Qt::Key_unknown) {
            QTest::keyPress(w->Handle(), row.held);
        }
        Key(row.key, row.modifiers);
        EXPECT_EQ(Form().Field.StateGrid(1, 1) == kOpened, row.opens);
        if (row.held != Qt::Key_unknown) {
            QTest::keyRelease(w->Handle(), row.held);
            if (!row.opens) {
                Key(row.key);  // let go, the key is the field's again
                EXPECT_EQ(Form().Field.StateGrid(1, 1), kOpened);
            }
        }
        ScreenReaderStatus::SetRunning(true);
    }
    // Nor does the keypad move the cursor.
    GoTo(1, 1);
    Key(Qt::Key_Down, Qt::KeypadModifier);
    EXPECT_EQ(Form().FieldPicture->Cursor.Y, 1);
}

// A modifier whose release the screen reader kept for itself, where the game cannot ask which keys
// are down: it holds back one key of the field, and the next one plays.
TEST_F(AccessibilityTest, AModifierLetGoUnseenHoldsBackOneKeyOnly) {
    for (const Qt::Key modifier : {Qt::Key_Insert, Qt::Key_CapsLock}) {
        SCOPED_TRACE(modifier);
        Key(Qt::Key_F2);
        LayMines(Form(), kTwoMines);
        GoTo(1, 1);
        QTest::keyPress(w->Handle(), modifier);  // and no release
        Key(Qt::Key_Space);
        EXPECT_NE(Form().Field.StateGrid(1, 1), kOpened) << "the key pressed with it played";
        Key(Qt::Key_Space);
        EXPECT_EQ(Form().Field.StateGrid(1, 1), kOpened) << "the field stays deaf";
        QTest::keyRelease(w->Handle(), modifier);  // nothing held for the tests after this one
    }
}

// Cells that an action changed away from the cursor come back under new ids, read anew: a reader
// may keep the names it read, and nothing else tells it of the change. The others keep theirs.
TEST_F(AccessibilityTest, CellsChangedAwayFromTheCursorAreMadeAnew) {
    LayMines(Form(), kFourMines);
    QAccessibleTableInterface* grid = Table()->tableInterface();
    const auto id = [grid](int x, int y) {
        return QAccessible::uniqueId(grid->cellAt(y - 1, x - 1));
    };
    const QAccessible::Id opened = id(8, 1);
    const QAccessible::Id mine = id(2, 2);
    GoTo(5, 4);
    Key(Qt::Key_Space);  // an empty cell: the opening spreads to (8, 1), and not to the mine
    EXPECT_EQ(Cell(8, 1), QStringLiteral("открыта, пусто"));
    EXPECT_NE(id(8, 1), opened);
    EXPECT_EQ(Cell(2, 2), QStringLiteral("закрыта"));
    EXPECT_EQ(id(2, 2), mine);
}

// A cell made anew leaves its old interface answering where it lies, for a screen reader that
// still holds it and asks it anew once it cleared its cache: its row, column, index and parent,
// never the top-left cell's. It keeps the name the reader read, so that the cell in its place
// reads as a change, and never has the focus. A new game forgets it.
TEST_F(AccessibilityTest, AReplacedCellStillAnswersItsPlace) {
    LayMines(Form(), kFourMines);
    QAccessibleTableInterface* grid = Table()->tableInterface();
    const struct {
        int X, Y;
    } places[] = {{5, 4}, {8, 1}};  // the cursor's cell, and one the opening spread to
    std::vector<QAccessible::Id> old;
    for (const auto& place : places) {
        old.push_back(QAccessible::uniqueId(grid->cellAt(place.Y - 1, place.X - 1)));
    }
    GoTo(5, 4);
    Key(Qt::Key_Space);
    for (std::size_t i = 0; i < old.size(); ++i) {
        const auto [x, y] = places[i];
        SCOPED_TRACE(testing::Message() << "cell " << x << ", " << y);
        ASSERT_NE(QAccessible::uniqueId(grid->cellAt(y - 1, x - 1)), old[i]) << "not made anew";
        QAccessibleInterface* held = QAccessible::accessibleInterface(old[i]);
        ASSERT_NE(held, nullptr) << "the replaced cell is gone";
        ASSERT_TRUE(held->isValid());
        EXPECT_EQ(held->tableCellInterface()->rowIndex(), y - 1);
        EXPECT_EQ(held->tableCellInterface()->columnIndex(), x - 1);
        EXPECT_EQ(held->parent(), Table());
        EXPECT_EQ(held->tableCellInterface()->table(), Table());
        EXPECT_EQ(Table()->indexOfChild(held), (y - 1) * 8 + (x - 1));
        EXPECT_EQ(held->text(QAccessible::Name), QStringLiteral("закрыта"));
        EXPECT_NE(Cell(x, y), QStringLiteral("закрыта"));
        EXPECT_FALSE(held->state().focused);
    }
    Key(Qt::Key_F2);
    for (const QAccessible::Id id : old) {
        EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr) << "kept past a new game";
    }
}

// A key whose click's handler throws still ends its action: the changes after it are told.
TEST_F(AccessibilityTest, AFailedKeyLeavesTheFieldHeard) {
    test::HandlerErrors errors;
    LayMines(Form(), kFourMines);
    Key(Qt::Key_Space);  // (1, 1), a 3: a game's first opening comes before any mark
    GoTo(3, 3);
    bool failed = false;
    const QMetaObject::Connection failing =
        QObject::connect(Form().FieldPicture, &FieldPictureWidget::MouseUp, [&failed] {
            if (!std::exchange(failed, true)) {
                throw std::runtime_error("no room");
            }
        });
    Key(Qt::Key_1);
    QCoreApplication::processEvents();
    QObject::disconnect(failing);
    ASSERT_TRUE(failed);
    EXPECT_EQ(errors.Told.size(), 1);
    EXPECT_EQ(Cell(3, 3).toStdString(), "закрыта, помечена: маленькая мина");

    // The mouse changes the cell under the cursor: told as it happens.
    Events().clear();
    w->Click(Qt::RightButton, 3, 3);
    const std::vector<Heard> focus = Of(QAccessible::Focus, true);
    ASSERT_EQ(focus.size(), 1u) << "the field went silent";
    EXPECT_EQ(focus[0].Name.toStdString(), "закрыта, помечена: мина средних размеров");
}

// The cells are forgotten at every change of size, even with no screen reader running: one that
// starts later finds the cells of the new size.
TEST_F(AccessibilityTest, CellsOfAnotherSizeAreForgottenWithoutAReader) {
    QPlatformAccessibility* reader = QGuiApplicationPrivate::platformIntegration()->accessibility();
    for (int i = 0; i < Table()->childCount(); ++i) {
        Table()->child(i);  // every cell of 8 x 8 is made
    }
    reader->setActive(false);
    Form().DrawForm(10, 7);
    reader->setActive(true);
    QAccessibleInterface* cell = Table()->tableInterface()->cellAt(5, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 5);
    EXPECT_EQ(cell->tableCellInterface()->columnIndex(), 3);
    EXPECT_EQ(Table()->indexOfChild(cell), 5 * 10 + 3);
}

// The counters read their values and tell each change; the result appears as an alert.
TEST_F(AccessibilityTest, CountersAndTheResultAreRead) {
    CounterTexts& texts = *Form().CounterNames;
    EXPECT_EQ(NameOf(texts.Big), QStringLiteral("Больших мин: 1"));
    EXPECT_EQ(NameOf(texts.Mid), QStringLiteral("Средних мин: 2"));
    EXPECT_EQ(NameOf(texts.Mini), QStringLiteral("Маленьких мин: 9"));
    // They are in the window's tree, over their pictures.
    QAccessibleInterface* client = QAccessible::queryAccessibleInterface(Form().Client);
    QStringList names;
    for (int i = 0; i < client->childCount(); ++i) {
        names << client->child(i)->text(QAccessible::Name);
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Маленьких мин: 9")))
        << names.join(" | ").toStdString();
    EXPECT_EQ(texts.Mini->geometry().topLeft(),
              QPoint(Form().Screen->Counters.OriginalMiniBomb.Left, 8));

    Form().Field.GameMode = kCustomMode;  // a win with no record to ask for
    LayMines(Form(), kTwoMines);
    Key(Qt::Key_Space);
    Key(Qt::Key_PageDown);
    Key(Qt::Key_End);
    Events().clear();
    Key(Qt::Key_1);
    const std::vector<Heard> told = Of(QAccessible::NameChanged);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().Object, texts.Mini);
    EXPECT_EQ(told.back().Name, QStringLiteral("Маленьких мин: 1"));
    for (const Heard& e : told) {
        EXPECT_EQ(e.Object, texts.Mini)
            << "a counter that did not change told its name " << e.Name.toStdString();
    }

    // The result is a notification, told by its showing: after the cell that lost, and with the
    // cell that won, as its description (a dialog may take the focus at once).
    EXPECT_TRUE(texts.Result->isHidden());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(texts.Result)->role(),
              QAccessible::Notification);
    const auto toldInOrder = [&texts](const QString& cell, const QString& result) {
        QTest::qWait(0);  // a loss's result shows once the key is handled
        int cellAt = -1;
        int resultAt = -1;
        for (int i = 0; i < static_cast<int>(Events().size()); ++i) {
            const Heard& e = Events()[i];
            if (e.Type == QAccessible::Focus && e.Role == QAccessible::Cell && e.Name == cell) {
                cellAt = i;
            }
            if (e.Type == QAccessible::ObjectShow && e.Object == texts.Result) {
                EXPECT_EQ(resultAt, -1) << "the result was told twice";
                EXPECT_EQ(e.Name, result);
                EXPECT_EQ(e.Role, QAccessible::Notification);
                resultAt = i;
            }
        }
        EXPECT_NE(cellAt, -1) << "the cell was not told";
        EXPECT_GT(resultAt, cellAt) << "the result was not told after the cell";
    };
    Key(Qt::Key_Left);
    Events().clear();
    Key(Qt::Key_1);
    ASSERT_TRUE(Form().Field.GameOver);
    const std::vector<Heard> shown = Of(QAccessible::ObjectShow);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Object, texts.Result);
    EXPECT_EQ(shown[0].Role, QAccessible::Notification);
    EXPECT_EQ(shown[0].Name, QStringLiteral("ВЫ ПОБЕДИЛИ"));
    EXPECT_EQ(shown[0].Description,
              QStringLiteral("закрыта, помечена: маленькая мина. Маленьких мин: 0"));
    EXPECT_TRUE(Of(QAccessible::Focus, true).empty()) << "the cell was told apart from the win";
    EXPECT_FALSE(texts.Result->isHidden());
    EXPECT_TRUE(texts.Mini->isHidden()) << "the counters left with their pictures";

    Key(Qt::Key_F2);
    EXPECT_TRUE(texts.Result->isHidden());
    LayMines(Form(), kTwoMines);
    Key(Qt::Key_Space);
    GoTo(8, 8);
    Events().clear();
    Key(Qt::Key_Space);
    toldInOrder(QStringLiteral("взорвавшаяся мина"), QStringLiteral("ВЫ ПРОИГРАЛИ"));
    // A new game right after a loss leaves no result to show.
    Key(Qt::Key_F2);
    LayMines(Form(), kTwoMines);
    Key(Qt::Key_Space);
    GoTo(8, 8);
    Key(Qt::Key_Space);
    Key(Qt::Key_F2);
    QTest::qWait(0);
    EXPECT_TRUE(texts.Result->isHidden());
}

// The caption is the window's name, read when asked: its changes, the clock's ticks among them,
// are never told, or a reader would speak every second.
TEST_F(AccessibilityTest, TheCaptionIsTheWindowsNameAndItsTicksAreNeverTold) {
    EXPECT_EQ(NameOf(w->Form.get()), QStringLiteral("Kelvaro"));
    Events().clear();
    Key(Qt::Key_Space);  // starts the clock
    EXPECT_EQ(NameOf(w->Form.get()), QStringLiteral("Время: 0"));
    Form().Field.GameTime = 129;
    Form().Game->TimerEvent();  // the tick that makes the 13th second
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("Время: 13"));
    EXPECT_EQ(NameOf(w->Form.get()), QStringLiteral("Время: 13"));
    Form().NewGameItemClick();
    EXPECT_EQ(NameOf(w->Form.get()), QStringLiteral("Kelvaro"));
    for (const Heard& e : Of(QAccessible::NameChanged)) {
        EXPECT_NE(e.Object, w->Form.get()) << "told: " << e.Name.toStdString();
    }
    // The other windows' names and the field's cells are told as before.
    EXPECT_FALSE(Of(QAccessible::Focus, true).empty());
}

// The field taking the keyboard is told first, so that a reader names it with its size; its cell
// follows a moment later, or at once with a key pressed meanwhile, and only once: a key that moves
// the cursor or changes its cell tells the cell in its place, and so does a win, with the result.
// So it does while the desktop has not yet told whether a reader runs, as at the start; with none,
// it follows at once. Where the field lost the keyboard meanwhile, its cell is not told.
TEST_F(AccessibilityTest, TheFieldIsToldBeforeItsCell) {
    const auto toldField = [this] {
        for (const Heard& e : Events()) {
            if (e.Type == QAccessible::Focus && e.Object == Form().FieldPicture &&
                e.Role == QAccessible::Table) {
                return true;
            }
        }
        return false;
    };
    enum class Reader { Runs, NotYetTold, None };
    enum class Meanwhile { Nothing, AMove, AnOpening, AWin, TheKeyboardLeaves };
    const struct {
        Reader reader;
        Meanwhile meanwhile;
        bool cellWaits;
        const char* cell;  // told in the end; none when empty
    } table[] = {
        {Reader::Runs, Meanwhile::Nothing, true, "закрыта"},
        {Reader::Runs, Meanwhile::AMove, true, "закрыта"},
        {Reader::Runs, Meanwhile::AnOpening, true, "открыта, 3"},
        {Reader::Runs, Meanwhile::AWin, true, ""},  // told with the win
        {Reader::Runs, Meanwhile::TheKeyboardLeaves, true, ""},
        {Reader::NotYetTold, Meanwhile::Nothing, true, "закрыта"},
        {Reader::NotYetTold, Meanwhile::AMove, true, "закрыта"},
        {Reader::None, Meanwhile::Nothing, false, "закрыта"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << "reader " << static_cast<int>(row.reader)
                                        << ", meanwhile " << static_cast<int>(row.meanwhile));
        Form().NewGameItemClick();
        if (row.meanwhile == Meanwhile::AWin) {
            Form().Field.GameMode = kCustomMode;  // no record to ask for
            LayMines(Form(), kTwoMines);
            Key(Qt::Key_Space);  // opens all but the mines, at (7, 8) and (8, 8)
            GoTo(7, 8);
            Key(Qt::Key_1);
            GoTo(8, 8);
        } else {
            LayMines(Form(), kFourMines);
            GoTo(1, 1);
        }
        Form().Client->setFocus();
        switch (row.reader) {
            case Reader::Runs:
                ScreenReaderStatus::SetRunning(true);
                break;
            case Reader::NotYetTold:
                ScreenReaderStatus::Forget();
                break;
            case Reader::None:
                ScreenReaderStatus::SetRunning(false);
                break;
        }
        Events().clear();
        Form().FieldPicture->setFocus();
        EXPECT_TRUE(toldField());
        EXPECT_TRUE(Of(QAccessible::Focus, true).empty()) << "the cell came with the field";
        Time->Pass(FieldAnnouncer::kCellUnasked - 1ms);
        EXPECT_EQ(Of(QAccessible::Focus, true).empty(), row.cellWaits)
            << "the cell came before its wait was over, or not when the window was idle";
        switch (row.meanwhile) {
            case Meanwhile::Nothing:
                break;
            case Meanwhile::AMove:
                Key(Qt::Key_Right);
                ASSERT_EQ(Of(QAccessible::Focus, true).size(), 1u);
                break;
            case Meanwhile::AnOpening:
                Key(Qt::Key_Space);
                ASSERT_EQ(Of(QAccessible::Focus, true).size(), 1u);
                break;
            case Meanwhile::AWin:
                Key(Qt::Key_1);
                ASSERT_TRUE(Form().Field.GameOver);
                ASSERT_FALSE(Form().CounterNames->Result->isHidden()) << "no win told";
                break;
            case Meanwhile::TheKeyboardLeaves:
                Form().Client->setFocus();
                break;
        }
        Time->Pass(1ms);
        Time->Pass(FieldAnnouncer::kCellUnasked);
        const std::vector<Heard> cells = Of(QAccessible::Focus, true);
        const QString cell = QString::fromUtf8(row.cell);
        if (cell.isEmpty()) {
            EXPECT_TRUE(cells.empty()) << "a cell was told: " << cells[0].Name.toStdString();
            continue;
        }
        ASSERT_EQ(cells.size(), 1u) << "the cell was told other than once";
        EXPECT_EQ(cells[0].Name, cell);
        EXPECT_EQ(QAccessible::uniqueId(Table()->focusChild()), cells[0].Id);
    }
    ScreenReaderStatus::SetRunning(true);
}

// A screen reader asks the table its size as it presents the field's own focus; the cell waits
// for that, however late it comes, and follows a moment after the last question. Questions once
// the cell is told, as the reader reads its row, change nothing.
TEST_F(AccessibilityTest, TheCellFollowsOnceTheReaderHasPresentedTheField) {
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        std::vector<milliseconds> questions;  // after the field took the keyboard
    } readers[] = {
        {"a quick reader", {100ms}},
        {"a reader that asks twice", {100ms, 250ms}},
        {"a busy reader", {2500ms}},
        {"a reader busy past the wait for one that asks nothing",
         {FieldAnnouncer::kCellUnasked - FieldAnnouncer::kCellAfterPresenting + 1ms}},
    };
    ScreenReaderStatus::SetRunning(true);
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.name);
        Form().NewGameItemClick();
        LayMines(Form(), kFourMines);
        GoTo(3, 2);
        Form().Client->setFocus();
        Events().clear();
        Form().FieldPicture->setFocus();
        milliseconds now{0};
        for (const milliseconds at : reader.questions) {
            Time->Pass(at - now);
            now = at;
            EXPECT_TRUE(Of(QAccessible::Focus, true).empty()) << "the cell came before the field";
            EXPECT_EQ(Table()->tableInterface()->rowCount(), 8);
            EXPECT_EQ(Table()->tableInterface()->columnCount(), 8);
        }
        Time->Pass(FieldAnnouncer::kCellAfterPresenting - 1ms);
        EXPECT_TRUE(Of(QAccessible::Focus, true).empty()) << "the cell came while it was asked";
        Time->Pass(1ms);
        std::vector<Heard> cells = Of(QAccessible::Focus, true);
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0].Id, QAccessible::uniqueId(Table()->tableInterface()->cellAt(1, 2)));
        Table()->tableInterface()->rowCount();
        Time->Pass(FieldAnnouncer::kCellUnasked);
        EXPECT_EQ(Of(QAccessible::Focus, true).size(), 1u) << "the cell was told again";
    }
}

TEST_F(AccessibilityTest, TheOtherWindowsNameTheirControls) {
    // The size dialog's bars, labelled by their labels, telling their values.
    TFormWithOptions& options = *Form().FormWithOptions;
    for (const auto& [bar, label, name] :
         {std::tuple{options.WidthScrollBar, options.Label1, "Ширина"},
          std::tuple{options.HeightScrollBar, options.Label2, "Высота"}}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(name));
        EXPECT_EQ(iface->role(), QAccessible::ScrollBar);
        bool labelled = false;
        for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
            labelled = labelled || other->object() == label;
        }
        EXPECT_TRUE(labelled) << name;
        Events().clear();
        bar->setValue(bar->value() + 1);
        ASSERT_EQ(Of(QAccessible::ValueChanged).size(), 1u) << name;
        EXPECT_EQ(Of(QAccessible::ValueChanged)[0].Object, bar);
    }

    // The rules window is a window.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Form().GameRules)->role(), QAccessible::Window);
    EXPECT_EQ(NameOf(Form().GameRules), QStringLiteral("Правила игры"));

    // The difficulty items are check items with their state.
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(Form().GameItem);
    int checkable = 0;
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* item = menu->child(i);
        if (item->state().checkable) {
            ++checkable;
            EXPECT_EQ(static_cast<bool>(item->state().checked),
                      item->text(QAccessible::Name) == QStringLiteral("Новичок"))
                << item->text(QAccessible::Name).toStdString();
        }
    }
    EXPECT_EQ(checkable, 4);
}

// The About window's links are links: Tab reaches them, Enter and Space open them.
TEST_F(AccessibilityTest, TheAboutLinksAreLinks) {
    TAbout& about = *Form().About;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    about.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &about; }));
    // Heard here instead of opening a browser or a mail program.
    QObject::disconnect(about.URL, &LinkLabel::Clicked, nullptr, nullptr);
    QObject::disconnect(about.Email, &LinkLabel::Clicked, nullptr, nullptr);
    QSignalSpy web(about.URL, &LinkLabel::Clicked);
    QSignalSpy mail(about.Email, &LinkLabel::Clicked);
    for (LinkLabel* link : {about.URL, about.Email}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(link);
        EXPECT_EQ(iface->role(), QAccessible::Link);
        EXPECT_EQ(iface->text(QAccessible::Name), link->text());
        EXPECT_TRUE(iface->state().focusable);
    }
    about.OkButton->setFocus();
    QTest::keyClick(about.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(about.focusWidget(), about.URL);
    QTest::keyClick(about.windowHandle(), Qt::Key_Return);
    QTest::keyClick(about.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(about.focusWidget(), about.Email);
    QTest::keyClick(about.windowHandle(), Qt::Key_Space);
    EXPECT_EQ(web.count(), 1);
    EXPECT_EQ(mail.count(), 1);
    EXPECT_TRUE(about.isVisible()) << "Enter on a link closed the window";
    QAccessible::queryAccessibleInterface(about.URL)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    EXPECT_EQ(web.count(), 2);
    about.close();
}

}  // namespace
}  // namespace kelvaro::test
