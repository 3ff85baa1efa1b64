// Qt's own texts in Russian: the menus Qt gives the rules window's text and the name dialog's
// field, with Qt's translations and without them.
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTranslator>

#include <memory>

#include "help_windows.h"
#include "qt_translation.h"
#include "records_windows.h"
#include "shell_support.h"

namespace kelvaro::test {
namespace {

// The texts of a menu's items, without their mnemonic marks and shortcuts.
QStringList ItemTexts(QMenu* menu) {
    const std::unique_ptr<QMenu> owned(menu);
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
        }
    }
    return texts;
}

// The context menus of the rules window's text and of the name dialog's field.
std::vector<QStringList> ContextMenus(Window& w) {
    return {ItemTexts(w.Form->GameRules->HelpText->createStandardContextMenu()),
            ItemTexts(w.Form->InputName->Edit1->createStandardContextMenu())};
}

TEST(QtRussianTextsTest, TheContextMenusAreRussianToTheLastWord) {
    Window w;
    QTranslator translator;
    ASSERT_TRUE(
        InstallQtRussianTexts(translator, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        << "Qt's translations are not installed";
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    for (const QStringList& menu : ContextMenus(w)) {
        SCOPED_TRACE(menu.join(QStringLiteral(", ")).toStdString());
        EXPECT_GE(menu.size(), 2);
        for (const QString& text : menu) {
            EXPECT_FALSE(text.contains(latin)) << text.toStdString();
            EXPECT_TRUE(text.contains(cyrillic)) << text.toStdString();
        }
    }
}

// Without the file Qt keeps its English texts and the game goes on.
TEST(QtRussianTextsTest, WithoutTheFileQtKeepsItsOwnTexts) {
    Window w;
    QTemporaryDir empty;
    QTranslator translator;
    EXPECT_FALSE(InstallQtRussianTexts(translator, empty.path()));
    EXPECT_TRUE(ContextMenus(w)[0].contains(QStringLiteral("Copy")));
    EXPECT_TRUE(ContextMenus(w)[1].contains(QStringLiteral("Paste")));
}

}  // namespace
}  // namespace kelvaro::test
