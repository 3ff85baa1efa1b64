// The rules window and the About window, opened from the main window's menu.
#include <QFontDatabase>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolTip>

#include "help_windows.h"
#include "placement.h"
#include "shell_support.h"
#include "url_catcher.h"

namespace kelvaro::test {
namespace {

// What a label shows of its text: the text as it stands, or what its markup reads as where the
// label takes it for markup.
QString ShownText(const QLabel& label) {
    // A label left on automatic format guesses from its text, so the same guess is made here: text
    // with a tag such as <b> in it can be taken for markup, while a plain sentence is returned
    // untouched below.
    const bool markup = label.textFormat() == Qt::RichText ||
                        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (!markup) {
        return label.text();
    }
    // Reading the markup back as plain text drops the tags and resolves the entities: "a&amp;b"
    // comes back as "a&b", just what a reader of the label would see.
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

// Rests the mouse on a widget, as far as its tooltip goes (the event the resting mouse brings),
// and returns what the tooltip that opens shows; empty when none opens.
QString HoverTip(QWidget& widget) {
    const QPoint at = widget.rect().center();
    QHelpEvent rest(QEvent::ToolTip, at, widget.mapToGlobal(at));
    // Sent, not posted: the widget has handled the event by the time this returns, so the tooltip
    // can be looked for at once.
    QApplication::sendEvent(&widget, &rest);
    if (!QToolTip::isVisible()) {
        return {};
    }
    // The label itself is wanted, not just the tooltip's text, since its text format decides how
    // that text is shown. Qt keeps it as a top-level widget under this object name.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* tip = qobject_cast<QLabel*>(top);
        if (tip != nullptr && tip->objectName() == QLatin1String("qtooltip_label")) {
            return ShownText(*tip);
        }
    }
    return {};
}

class HelpWindowsTest : public ::testing::Test {
protected:
    // Declared before the window, so it is set up first and outlives it.
    SettingsPlace Settings;
    Window w;
};

TEST_F(HelpWindowsTest, RulesTextIsTheGamesRulesLineByLine) {
    // Leading and trailing spaces count, as the lines are compared whole; one of them ends in two
    // spaces.
    const char* const lines[] = {
        "     Игровое поле состоит из трех счетчиков мин и ",
        "минного поля.",
        "     Чтобы открыть клетку минного поля, нажмите на ",
        "левую кнопку мыши. Если она содержит мину, то вы ",
        "проиграли. В противном случае в клетке появится ",
        "цифра, которая указывает суммарную мощность ",
        "всех мин, находящихся в восьми смежных ячейках.",
        "     Самая маленькая мина имеет единичную ",
        "мощность, мина средних размеров эквивалентна ",
        "двум маленьким минам, а большая мина - трем ",
        "маленьким.",
        "     Чтобы пометить клетку, в которой по вашему ",
        "мнению находится мина, нажмите правую кнопку ",
        "мыши. Повторное нажатие правой кнопки на этой же ",
        "клетке приведет к тому, что клетка будет помечена  ",
        "как содержащая мину средних размеров...",
        "     После того как все мины, смежные с клеткой, ",
        "содержащей номер, будут найдены, укажите на эту ",
        "клетку и нажмите среднюю или одновременно левую ",
        "и правую кнопки мыши, чтобы вскрыть все ",
        "оставшиеся невскрытыми смежные клетки.",
        "     Цель игры состоит в том, чтобы правильно найти ",
        "все мины на минном поле, не вскрыв ни одну из них.",
    };
    // The split keeps empty parts, so the break after the last line yields one more, empty entry.
    const QStringList shown = w.Form->GameRules->HelpText->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(shown.size(), 24);  // 23 lines, each ending in a line break
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(shown[i], QString::fromUtf8(lines[i])) << "line " << i + 1;
    }
    EXPECT_TRUE(shown[23].isEmpty());
    EXPECT_TRUE(w.Form->GameRules->HelpText->isReadOnly());
    EXPECT_EQ(w.Form->GameRules->HelpText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(HelpWindowsTest, F1ShowsRulesOverTheGameThenOnlyRaisesOrRestoresThem) {
    TGameRules& rules = *w.Form->GameRules;
    // F1 is the main window's key: it works while the main window is the active one.
    const auto f1 = [&] {
        // Needed before each press, since opening or raising the rules may have made them the
        // active window.
        w.Activate();
        QTest::keyClick(w.Handle(), Qt::Key_F1);
    };
    f1();
    ASSERT_TRUE(rules.isVisible());
    EXPECT_EQ(rules.windowTitle(), QStringLiteral("Правила игры"));
    EXPECT_EQ(rules.frameGeometry().topLeft(),
              CentredOver(w.Form->frameGeometry(), rules.frameGeometry().size()));

    // Moved off the centre first, so that a second F1 that centred the window again would be
    // noticed.
    const QPoint moved = rules.pos() + QPoint(40, 30);
    rules.move(moved);
    f1();
    EXPECT_EQ(rules.pos(), moved) << "F1 on an open rules window moved it";
    // The window system activates a window in its own time, so this waits instead of checking at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &rules; }))
        << "F1 did not bring the rules forward";

    rules.setWindowState(Qt::WindowMinimized);
    f1();
    EXPECT_FALSE(rules.windowState().testFlag(Qt::WindowMinimized));
    EXPECT_TRUE(rules.isVisible());
}

TEST_F(HelpWindowsTest, EscInTheRulesHidesThemAndTheGameGoesOn) {
    // Opens a cell to get the game's clock running; the last check of this test depends on it.
    w.Click(Qt::LeftButton, 4, 4);
    w.Form->RulesItem->trigger();
    TGameRules& rules = *w.Form->GameRules;
    // Keys go to the text inside the window, not to the window itself, so Esc has to work from
    // there too.
    QTest::keyClick(rules.HelpText, Qt::Key_Down);
    EXPECT_TRUE(rules.isVisible()) << "a key other than Esc closed the rules";
    QTest::keyClick(rules.HelpText, Qt::Key_Escape);
    EXPECT_FALSE(rules.isVisible());
    // Esc must act on the rules alone, leaving the main window as it was.
    EXPECT_FALSE(w.Form->windowState().testFlag(Qt::WindowMinimized));
    EXPECT_TRUE(w.Form->GameTimer->isActive()) << "the game stopped";
}

TEST_F(HelpWindowsTest, EnterAndEscCloseAbout) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        bool seen = false;
        // Queued before the window opens, because the trigger below blocks until it closes; the
        // key press then runs inside the modal window's own event loop.
        QTimer::singleShot(0, [&] {
            // Noted before the key is sent: a window that never opened would also pass the check
            // for being hidden afterwards.
            seen = w.Form->About->isVisible();
            QTest::keyClick(w.Form->About, key);
        });
        w.Form->AboutItem->trigger();  // returns once the modal window closed
        EXPECT_TRUE(seen);
        EXPECT_FALSE(w.Form->About->isVisible());
    }
}

TEST_F(HelpWindowsTest, AboutShowsTheCurrentIconAndItsTexts) {
    // A plain red icon is told from any usual one by a single pixel. It has to be set before the
    // window opens.
    QPixmap red(32, 32);
    red.fill(Qt::red);
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(red));
    QTimer::singleShot(0, [&] {
        TAbout& about = *w.Form->About;
        EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе"));
        EXPECT_EQ(about.Image1->geometry().topLeft(), QPoint(16, 8));
        EXPECT_EQ(about.Image1->pixmap().toImage().pixelColor(10, 10), QColor(Qt::red));
        EXPECT_EQ(about.Label1->text(), QStringLiteral("KELVARO"));
        // Without this family installed Qt substitutes another, so the check would fail for no
        // fault of the window.
        if (QFontDatabase::hasFamily(QStringLiteral("Comic Neue"))) {
            EXPECT_EQ(about.Label1->fontInfo().family(), QStringLiteral("Comic Neue"));
        }
        // Every line stays inside the panel, whatever the build's addresses.
        for (const QLabel* label : about.Panel1->findChildren<QLabel*>()) {
            // A rectangle's right edge is its last column, left + width - 1. In a panel 200 wide,
            // a label may reach column 198, leaving column 199 free.
            EXPECT_LE(label->geometry().right(), about.Panel1->width() - 2)
                << label->text().toStdString();
        }
        EXPECT_EQ(about.Label4->text(), QStringLiteral("Version 1.51 Rus"));
        // The address is either the link's text or, where the text differs, its whole tooltip.
        EXPECT_TRUE(about.URL->text() == QString::fromUtf8(WebPageAddress) ||
                    about.URL->toolTip() == QString::fromUtf8(WebPageAddress));
        EXPECT_EQ(about.URL->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(about.Email->font().underline());
        // Ends the modal loop; without it the trigger below would not return.
        about.OkButton->click();
    });
    w.Form->AboutItem->trigger();
    // The icon belongs to the whole application, so later tests would see the red one.
    QApplication::setWindowIcon(before);
}

TEST_F(HelpWindowsTest, LinksReachTheDesktopWithTheirAddresses) {
    // In place before the links are clicked, so their addresses are collected here.
    UrlCatcher catcher;
    QTimer::singleShot(0, [&] {
        TAbout& about = *w.Form->About;
        QTest::mouseClick(about.URL, Qt::LeftButton);
        QTest::mouseClick(about.Email, Qt::LeftButton);
        EXPECT_TRUE(about.isVisible()) << "a link closed the window";
        about.OkButton->click();
    });
    w.Form->AboutItem->trigger();
    // Stops the test here on a wrong count, as the next lines index both entries.
    ASSERT_EQ(catcher.Opened.size(), 2u);
    EXPECT_EQ(catcher.Opened[0], QUrl(QString::fromUtf8(WebPageAddress)));
    EXPECT_EQ(catcher.Opened[1], QUrl(QStringLiteral("mailto:") + QString::fromUtf8(MailAddress)));
}

// A link too long for its place carries its whole address as a tooltip, shown as it is.
TEST_F(HelpWindowsTest, ALinksTooltipShowsTheAddressAsItIs) {
    // A bare ampersand, a pair of tags, entities beside a stray "<", and a plain address: the
    // first three would read differently if taken for markup.
    const QString addresses[] = {
        QStringLiteral("https://tovrenik.example/?game=kelvaro&page=2"),
        QStringLiteral("https://tovrenik.example/<b>kelvaro</b>"),
        QStringLiteral("https://tovrenik.example/a&lt;b<c&amp;"),
        QStringLiteral("https://tovrenik.example/"),
    };
    QWidget panel;
    std::vector<LinkLabel*> links;
    for (const QString& address : addresses) {
        links.push_back(new LinkLabel(address, &panel));
        // The list has already grown, so the links stand at heights 20, 40, 60 and 80.
        links.back()->move(0, 20 * static_cast<int>(links.size()));
        links.back()->setToolTip(LiteralToolTip(address));
    }
    // Shown after the links are added, so they become visible along with their parent.
    panel.show();
    for (std::size_t i = 0; i < links.size(); ++i) {
        // The addresses all differ, so a tip left over from the previous link fails here, as does
        // an empty result when none opens.
        EXPECT_EQ(HoverTip(*links[i]).toStdString(), addresses[i].toStdString());
    }
    // The tooltip is a window of its own and could otherwise stay up after the panel is gone.
    QToolTip::hideText();
}

}  // namespace
}  // namespace kelvaro::test
