// Playing with the keyboard: the cursor over the field and the keys that act on its cell, which
// reach the rules as the very presses and releases a mouse player would make.
#include <QAction>
#include <QDir>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

#include "field_cursor.h"
#include "records_windows.h"
#include "shell_support.h"

namespace kelvaro::test {
namespace {

// One mouse step as it reached the rules.
struct Step {
    bool Press;
    MouseButton Button;
    bool HeldLeft;
    bool HeldRight;
    int X;
    int Y;
    bool operator==(const Step&) const = default;
};

void PrintTo(const Step& s, std::ostream* out) {
    *out << (s.Press ? "press " : "release ") << static_cast<int>(s.Button) << " held "
         << s.HeldLeft << s.HeldRight << " at " << s.X << "," << s.Y;
}

// A mini mine beside the top-left cell, so that opening it opens nothing else, and one far off.
const std::vector<std::string> kBesideTheCorner = {
    "........",  //
    ".1......",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    ".......1",
};

class FieldKeysTest : public ::testing::Test {
protected:
    FieldKeysTest() {
        w.Activate();
        const auto record = [this](bool press) {
            return [this, press](MouseButton button, HeldButtons held, int X, int Y) {
                Steps.push_back({press, button, held.Left, held.Right, X, Y});
            };
        };
        QObject::connect(w.Form->FieldPicture, &FieldPictureWidget::MouseDown, record(true));
        QObject::connect(w.Form->FieldPicture, &FieldPictureWidget::MouseUp, record(false));
    }

    TMainForm& Form() { return *w.Form; }
    FieldPictureWidget& Field() { return *w.Form->FieldPicture; }
    QPoint CursorCell() { return {Field().Cursor.X, Field().Cursor.Y}; }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        w.Key(key, modifiers);
    }
    void GoTo(int x, int y) { w.GoTo(x, y); }
    // A click of the button at the centre of (x, y), as the rules see it.
    static std::vector<Step> Clicks(MouseButton button, int count, int x, int y) {
        std::vector<Step> steps;
        for (int i = 0; i < count; ++i) {
            steps.push_back({true, button, button == MouseButton::Left,
                             button == MouseButton::Right, x * 20 - 10, y * 20 - 10});
            steps.push_back({false, button, false, false, x * 20 - 10, y * 20 - 10});
        }
        return steps;
    }

    SettingsPlace Settings;
    Window w;
    std::vector<Step> Steps;
};

TEST_F(FieldKeysTest, TheCursorMovesOneCellAtATimeAndStopsAtTheEdges) {
    EXPECT_TRUE(Field().hasFocus()) << "the field does not have the keyboard";
    EXPECT_EQ(Field().focusPolicy(), Qt::StrongFocus);
    const struct {
        Qt::Key key;
        QPoint after;
    } table[] = {
        {Qt::Key_Left, {1, 1}},     {Qt::Key_Up, {1, 1}},       {Qt::Key_Right, {2, 1}},
        {Qt::Key_Down, {2, 2}},     {Qt::Key_End, {8, 2}},      {Qt::Key_Right, {8, 2}},
        {Qt::Key_PageDown, {8, 8}}, {Qt::Key_Down, {8, 8}},     {Qt::Key_Home, {1, 8}},
        {Qt::Key_Left, {1, 8}},     {Qt::Key_PageUp, {1, 1}},   {Qt::Key_Down, {1, 2}},
        {Qt::Key_Right, {2, 2}},    {Qt::Key_PageDown, {2, 8}}, {Qt::Key_Up, {2, 7}},
    };
    const QImage surface = Form().Screen->FieldBitmap;
    for (const auto& row : table) {
        SCOPED_TRACE(QKeySequence(row.key).toString().toStdString());
        Key(row.key);
        EXPECT_EQ(CursorCell(), row.after);
    }
    EXPECT_TRUE(Steps.empty()) << "a moving key reached the rules";
    EXPECT_EQ(Form().Screen->FieldBitmap, surface) << "the cursor went into the field surface";
    EXPECT_EQ(Field().Picture(), surface);
}

// While a menu is open its keys are the menu's; closed, the field has them again.
TEST_F(FieldKeysTest, AnOpenMenuKeepsTheKeys) {
    Form().GameItem->popup(Form().mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form().GameItem));
    Key(Qt::Key_Right);
    Key(Qt::Key_M);
    Key(Qt::Key_Space);
    EXPECT_FALSE(Field().Cursor.Shown);
    EXPECT_EQ(CursorCell(), QPoint(1, 1));
    EXPECT_TRUE(Steps.empty());
    QTest::keyClick(Form().GameItem, Qt::Key_Escape);
    EXPECT_FALSE(Form().GameItem->isVisible());
    EXPECT_FALSE(Form().isMinimized());
    Key(Qt::Key_Right);
    EXPECT_EQ(CursorCell(), QPoint(2, 1));
}

// The cursor is drawn over the picture on the screen, in the palette's highlight colours, from a
// key on until the mouse is pressed in the field; the field surface never has it.
TEST_F(FieldKeysTest, TheCursorShowsFromAKeyUntilTheMouseIsPressed) {
    const QRgb highlight = Field().palette().color(QPalette::Highlight).rgb();
    const QRgb inner = Field().palette().color(QPalette::HighlightedText).rgb();
    const auto onScreen = [this] { return Field().grab().toImage(); };
    const QImage surface = Form().Screen->FieldBitmap;

    EXPECT_FALSE(Field().Cursor.Shown);
    EXPECT_EQ(onScreen().convertToFormat(surface.format()), surface) << "a cursor before any key";

    Key(Qt::Key_Right);
    ASSERT_TRUE(Field().Cursor.Shown);
    const QImage shown = onScreen();
    // Cell (2, 1) covers pixels 20..39: the frame's 2 pixels from 22, its inner line at 24.
    for (const QPoint p : {QPoint(22, 2), QPoint(23, 3), QPoint(37, 17), QPoint(30, 2)}) {
        EXPECT_EQ(shown.pixel(p), highlight) << p.x() << "," << p.y();
    }
    for (const QPoint p : {QPoint(24, 4), QPoint(35, 15), QPoint(30, 15)}) {
        EXPECT_EQ(shown.pixel(p), inner) << p.x() << "," << p.y();
    }
    for (const QPoint p : {QPoint(21, 1), QPoint(30, 10), QPoint(38, 18), QPoint(2, 2)}) {
        EXPECT_EQ(shown.pixel(p), surface.pixel(p))
            << "the cursor spilt to " << p.x() << "," << p.y();
    }
    EXPECT_EQ(Form().Screen->FieldBitmap, surface);
    EXPECT_EQ(Field().Picture(), surface);

    // A mouse press anywhere in the field hides it; it comes back where it was at the next key.
    w.Press(Qt::LeftButton, w.Cell(5, 5));
    w.Release(Qt::LeftButton, w.Cell(5, 5));
    EXPECT_FALSE(Field().Cursor.Shown);
    const QImage after = onScreen().convertToFormat(surface.format());
    EXPECT_EQ(after, Form().Screen->FieldBitmap) << "the cursor stayed on the screen";
    Key(Qt::Key_Down);
    EXPECT_TRUE(Field().Cursor.Shown);
    EXPECT_EQ(CursorCell(), QPoint(2, 2));
}

TEST_F(FieldKeysTest, TheCursorKeepsItsPlaceAcrossGamesInsideTheField) {
    Form().DiletantItem->trigger();
    Key(Qt::Key_PageDown);
    Key(Qt::Key_End);
    Key(Qt::Key_Left);
    ASSERT_EQ(CursorCell(), QPoint(15, 16));
    Key(Qt::Key_F2);
    EXPECT_EQ(CursorCell(), QPoint(15, 16)) << "a new game of the same size moved it";
    EXPECT_TRUE(Field().Cursor.Shown);
    Form().NoviceItem->trigger();
    EXPECT_EQ(CursorCell(), QPoint(8, 8)) << "not pulled inside the smaller field";
    EXPECT_TRUE(Field().hasFocus()) << "the new game's field does not have the keyboard";
    Key(Qt::Key_Up);
    EXPECT_EQ(CursorCell(), QPoint(8, 7));
}

// Space and Enter open a closed cell with a left click and chord on an opened one with a middle
// click; whatever a mouse click would do nothing with does nothing.
TEST_F(FieldKeysTest, SpaceAndEnterClickTheCellAsTheMouseWould) {
    LayMines(Form(), kBesideTheCorner);
    Key(Qt::Key_Space);
    EXPECT_EQ(Steps, Clicks(MouseButton::Left, 1, 1, 1));
    EXPECT_EQ(Form().Field.StateGrid(1, 1), kOpened);
    EXPECT_EQ(Form().Field.StateGrid(2, 1), kClosed) << "the top-left cell shows 1";

    // The mine beside it marked, Enter on the number chords: its other neighbours open.
    GoTo(2, 2);
    Key(Qt::Key_1);
    EXPECT_EQ(Form().Field.StateGrid(2, 2), kMini);
    GoTo(1, 1);
    Steps.clear();
    Key(Qt::Key_Return);
    EXPECT_EQ(Steps, Clicks(MouseButton::Middle, 1, 1, 1));
    EXPECT_EQ(Form().Field.StateGrid(2, 1), kOpened);
    EXPECT_EQ(Form().Field.StateGrid(1, 2), kOpened);
    EXPECT_EQ(Form().Field.StateGrid(3, 3), kClosed);

    // Space and keypad Enter on a marked cell are left clicks there, which leave the mark.
    GoTo(2, 2);
    Steps.clear();
    Key(Qt::Key_Space);
    Key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Form().Field.StateGrid(2, 2), kMini);
    std::vector<Step> expected = Clicks(MouseButton::Left, 1, 2, 2);
    for (const Step& s : Clicks(MouseButton::Left, 1, 2, 2)) {
        expected.push_back(s);
    }
    EXPECT_EQ(Steps, expected);
    EXPECT_FALSE(Form().Field.GameOver);

    // A held key repeats its moves but not its clicks: a mouse button does not repeat either.
    Steps.clear();
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_M, Qt::Key_3, Qt::Key_Right}) {
        QKeyEvent repeated(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&Field(), &repeated);
    }
    EXPECT_TRUE(Steps.empty());
    EXPECT_EQ(CursorCell(), QPoint(3, 2));
    EXPECT_EQ(Form().Field.StateGrid(2, 2), kMini);
}

// Each mark key is the right clicks that reach its mark: the rules see them one by one, and the
// counters follow the releases.
TEST_F(FieldKeysTest, MarkKeysAreTheRightClicksThatReachTheirMark) {
    LayMines(Form(), kBesideTheCorner);
    Key(Qt::Key_Space);
    GoTo(5, 5);
    const struct {
        Qt::Key key;
        std::uint8_t mark;
        int clicks;
    } table[] = {
        {Qt::Key_1, kMini, 1},   {Qt::Key_3, kBig, 2},    {Qt::Key_2, kMid, 3},
        {Qt::Key_2, kMid, 0},    {Qt::Key_0, kClosed, 2}, {Qt::Key_Delete, kClosed, 0},
        {Qt::Key_M, kMini, 1},   {Qt::Key_Menu, kMid, 1}, {Qt::Key_M, kBig, 1},
        {Qt::Key_M, kClosed, 1}, {Qt::Key_3, kBig, 3},    {Qt::Key_Delete, kClosed, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(QKeySequence(row.key).toString().toStdString());
        Steps.clear();
        Key(row.key);
        EXPECT_EQ(Steps, Clicks(MouseButton::Right, row.clicks, 5, 5));
        EXPECT_EQ(Form().Field.StateGrid(5, 5), row.mark);
        EXPECT_EQ(Form().Field.MiniBombsLeft, 2 - (row.mark == kMini));
        EXPECT_EQ(Form().Field.MidBombsLeft, -(row.mark == kMid));
        EXPECT_EQ(Form().Field.BigBombsLeft, -(row.mark == kBig));
    }
    // On an opened cell a mark key makes no click at all.
    GoTo(1, 1);
    Steps.clear();
    Key(Qt::Key_2);
    EXPECT_TRUE(Steps.empty());
}

// The M key on a Russian layout types 'ь'; Qt gives it the letter's code, and some layouts only
// the text. Ctrl, Alt and Meta keys belong to the menu.
TEST_F(FieldKeysTest, TheMarkKeyWorksOnARussianLayout) {
    LayMines(Form(), kBesideTheCorner);
    Key(Qt::Key_Space);
    GoTo(5, 5);
    const struct {
        int key;
        const char* text;
        std::uint8_t mark;
    } table[] = {
        {0x042C, "ь", kMini},
        {0x042C, "Ь", kMid},
        {Qt::Key_unknown, "ь", kBig},
        {Qt::Key_M, "m", kClosed},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        QTest::sendKeyEvent(QTest::Click, w.Handle(), static_cast<Qt::Key>(row.key),
                            QString::fromUtf8(row.text), Qt::NoModifier);
        EXPECT_EQ(Form().Field.StateGrid(5, 5), row.mark);
    }
    Key(Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(Form().Field.StateGrid(5, 5), kClosed);
}

// With Ctrl, Alt or Super (Meta) held, or several of them, no field key moves the cursor or
// clicks: those belong to the menu, the shortcuts and the desktop.
TEST_F(FieldKeysTest, KeysWithCtrlAltOrSuperLeaveTheField) {
    LayMines(Form(), kBesideTheCorner);
    Key(Qt::Key_Space);
    GoTo(5, 5);
    Steps.clear();
    const std::pair<const char*, Qt::KeyboardModifiers> modifiers[] = {
        {"Ctrl", Qt::ControlModifier},
        {"Alt", Qt::AltModifier},
        {"Super", Qt::MetaModifier},
        {"Super+Shift", Qt::MetaModifier | Qt::ShiftModifier},
        {"Super on the keypad", Qt::MetaModifier | Qt::KeypadModifier},
        {"Ctrl+Alt", Qt::ControlModifier | Qt::AltModifier},
    };
    const Qt::Key keys[] = {
        Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,     Qt::Key_Down,   Qt::Key_Home, Qt::Key_End,
        Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Space,  Qt::Key_Return, Qt::Key_1,    Qt::Key_2,
        Qt::Key_3,      Qt::Key_0,        Qt::Key_Delete, Qt::Key_M,      Qt::Key_Menu};
    for (const auto& [name, held] : modifiers) {
        for (const Qt::Key key : keys) {
            SCOPED_TRACE(testing::Message()
                         << name << " " << QKeySequence(key).toString().toStdString());
            Key(key, held);
            EXPECT_EQ(CursorCell(), QPoint(5, 5));
            EXPECT_TRUE(Steps.empty()) << "the key clicked the field";
            EXPECT_EQ(Form().Field.StateGrid(5, 5), kClosed);
            Steps.clear();
        }
    }
    EXPECT_FALSE(Form().isMinimized());
    Key(Qt::Key_2);
    EXPECT_EQ(Form().Field.StateGrid(5, 5), kMid) << "the same key alone is the field's";
}

// Where the key code tells nothing, the M key is known by its place on the keyboard, but only
// where it types a letter of a script other than Latin (Greek, Ukrainian): on a Latin layout that
// place may hold another sign, the comma on AZERTY, which marks nothing.
TEST(FieldKeys, TheMarkKeyIsKnownByItsScanCode) {
    const auto mark = FieldCommand{FieldCommand::Kind::NextMark};
    const struct {
        quint32 scan;
        const char* platform;
        const char* text;
        bool marks;
    } table[] = {
        {58, "xcb", "μ", true},        {58, "wayland", "Μ", true},  {50, "windows", "μ", true},
        {58, "xcb", "м", true},        {50, "xcb", "μ", false},     {58, "windows", "μ", false},
        {58, "offscreen", "μ", false}, {0, "xcb", "μ", false},      {58, "xcb", ",", false},
        {58, "wayland", ";", false},   {50, "windows", ",", false}, {58, "xcb", "", false},
        {58, "xcb", "ñ", false},       {58, "xcb", "μμ", false},    {58, "xcb", "5", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.platform << " " << row.scan << " " << row.text);
        const auto command =
            FieldCommandOf(Qt::Key_unknown, Qt::NoModifier, row.scan, QString::fromUtf8(row.text),
                           QString::fromLatin1(row.platform));
        EXPECT_EQ(command == mark, row.marks);
    }
    EXPECT_EQ(FieldCommandOf(Qt::Key_M, Qt::ControlModifier, 58, QStringLiteral("m"),
                             QStringLiteral("xcb")),
              std::nullopt);
}

// Games won and lost from the keyboard alone: the name dialog of a record takes a typed name and
// Enter, and the best players window opens.
TEST_F(FieldKeysTest, ANoviceGameIsWonWithKeysOnly) {
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());  // the records file is written here
    LayMines(Form(), kTwoMines);
    Form().Now = [] { return std::chrono::system_clock::from_time_t(1765843200); };
    Key(Qt::Key_Space);
    Key(Qt::Key_PageDown);
    Key(Qt::Key_End);
    Key(Qt::Key_1);
    Key(Qt::Key_Left);
    WhenShown dialog(Form().InputName, [this] {
        QTest::keyClick(Form().InputName->Edit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Form().InputName->Edit1, QStringLiteral("Anna"));
        QTest::keyClick(Form().InputName->Edit1, Qt::Key_Return);
    });
    Key(Qt::Key_M);
    EXPECT_TRUE(dialog.Seen) << "no name dialog";
    EXPECT_TRUE(Form().Field.GameOver);
    EXPECT_TRUE(Form().Screen->Counters.WinImage.Visible);
    EXPECT_FALSE(Form().InputName->isVisible());
    ASSERT_TRUE(Form().RecordsForm->isVisible());
    EXPECT_EQ(Form().RecordsForm->EntryLabels[0].Name->text(), QStringLiteral("Anna"));
    Form().RecordsForm->close();
    QDir::setCurrent(before);
}

TEST_F(FieldKeysTest, ANoviceGameIsLostWithKeysOnly) {
    LayMines(Form(), kTwoMines);
    Key(Qt::Key_Space);
    Key(Qt::Key_PageDown);
    Key(Qt::Key_End);
    Key(Qt::Key_Left);
    Key(Qt::Key_Return);
    EXPECT_TRUE(Form().Field.GameOver);
    EXPECT_TRUE(Form().Screen->Counters.LoseImage.Visible);
    EXPECT_EQ(Form().Field.StateGrid(7, 8), kMini) << "the mine is not shown";
    // After the end keys still move the cursor, and the field takes nothing more.
    Key(Qt::Key_Right);
    Key(Qt::Key_1);
    EXPECT_EQ(CursorCell(), QPoint(8, 8));
    EXPECT_EQ(Form().Field.StateGrid(8, 8), kMini);
    EXPECT_EQ(Form().Field.MiniBombsLeft, 2);
}

}  // namespace
}  // namespace kelvaro::test
