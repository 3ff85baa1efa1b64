// The best players window and the name dialog, reached by winning games in the real main window.
#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTabBar>

#include "cp1251.h"
#include "records_windows.h"
#include "shell_support.h"

namespace kelvaro::test {
namespace {

// Two mini mines in the bottom corner; a click at (1, 1) opens the rest.
const std::vector<std::string> kTwoMines = {
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "......11",
};

// CRC-16/XMODEM, written out here so that the file is checked against the format, not against
// the game's own code.
std::uint16_t Xmodem(const QByteArray& bytes) {
    std::uint16_t crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(c) << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                      : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

int Word(const QByteArray& bytes, int at) {
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}

class RecordsWindowsTest : public ::testing::Test {
protected:
    RecordsWindowsTest() : Before(QDir::currentPath()) {
        QDir::setCurrent(Folder.path());  // Hiscore.dat lives in the current directory
        w = std::make_unique<Window>();
    }
    ~RecordsWindowsTest() override {
        w.reset();
        QDir::setCurrent(Before);
    }

    TMainForm& Form() { return *w->Form; }

    // Wins a game of the field in play with the mines of kTwoMines laid over its top-left 8 x 8,
    // at gameTime tenths of a second; inDialog acts in the name dialog if it opens. Returns
    // whether the dialog opened.
    bool Win(std::int32_t gameTime, const std::function<void(TInputName&)>& inDialog = {}) {
        w->Activate();
        QTest::keyClick(w->Handle(), Qt::Key_F2);
        std::vector<std::string> rows(Form().Field.FieldHeight,
                                      std::string(Form().Field.FieldWidth, '.'));
        rows[7][6] = rows[7][7] = '1';
        LayMines(Form(), rows);
        w->Click(Qt::LeftButton, 1, 1);
        w->Mark(7, 8, kMini);
        Form().Field.GameTime = gameTime;
        WhenShown dialog(Form().InputName, [&] {
            if (inDialog) {
                inDialog(*Form().InputName);
            }
        });
        w->Mark(8, 8, kMini);
        EXPECT_TRUE(Form().Field.GameOver) << "the game was not won";
        EXPECT_FALSE(Form().InputName->isVisible());
        return dialog.Seen;
    }

    // Types a name over the one offered (the key simulation knows Latin letters only, so the
    // text goes in as typed text) and presses Enter.
    static void Type(TInputName& dialog, const QString& name) {
        dialog.Edit1->selectAll();
        dialog.Edit1->insert(name);
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
    }

    QByteArray File() const {
        QFile file(Folder.filePath(QStringLiteral("Hiscore.dat")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    SettingsPlace Settings;
    QTemporaryDir Folder;
    QString Before;
    std::unique_ptr<Window> w;
};

TEST_F(RecordsWindowsTest, AWinEntersItsTableThroughTheNameDialog) {
    Form().DiletantItem->trigger();
    Form().Now = [] { return std::chrono::system_clock::from_time_t(1765843200); };
    const QString name = QStringLiteral("Ива́н Петров");  // a combining accent has no code
    ASSERT_TRUE(Win(127, [&](TInputName& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("You've make a record!"));
        EXPECT_EQ(d.focusWidget(), d.Edit1);
        Type(d, name);
    }));

    // The best players window shows it bold at rank 1 of the diletant tab.
    TRecordsForm& records = *Form().RecordsForm;
    ASSERT_TRUE(records.isVisible());
    EXPECT_EQ(records.Tabs->currentIndex(), 1);
    EXPECT_EQ(records.EntryLabels[0].Name->text(), QStringLiteral("Ива?н Петров"));
    EXPECT_EQ(records.EntryLabels[0].Time->text(), QStringLiteral("13"));  // 12.7 s rounds up
    EXPECT_TRUE(records.EntryLabels[0].Name->font().bold());
    EXPECT_TRUE(records.EntryLabels[1].Name->text().isEmpty());
    EXPECT_EQ(records.RankLabels[9]->text(), QStringLiteral("10"));

    // And the file holds it, byte for byte.
    const QByteArray file = File();
    ASSERT_EQ(file.size(), 1472);
    EXPECT_EQ(file[0], 1);
    EXPECT_EQ(file[1], 51);
    const QByteArray body = file.mid(32);
    EXPECT_EQ(Word(file, 28), Xmodem(body)) << "the checksum does not match the tables";
    const int entry = 32 + 480;  // diletant's rank 1
    EXPECT_EQ(file[entry], 2) << "not the newest entry";
    const std::tm local = [] {
        std::time_t t = 1765843200;
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm;
    }();
    EXPECT_EQ(Word(file, entry + 2), local.tm_year + 1900);
    EXPECT_EQ(Word(file, entry + 4), local.tm_mon + 1);
    EXPECT_EQ(Word(file, entry + 6), local.tm_wday);
    EXPECT_EQ(Word(file, entry + 8), local.tm_mday);
    EXPECT_EQ(Word(file, entry + 10), local.tm_hour);
    EXPECT_EQ(Word(file, entry + 20) | Word(file, entry + 22) << 16, 13);
    const std::string cp1251 = Utf8ToCp1251("Ива?н Петров");
    EXPECT_EQ(file[entry + 24], static_cast<char>(cp1251.size()));
    EXPECT_EQ(file.mid(entry + 25, static_cast<int>(cp1251.size())),
              QByteArray::fromStdString(cp1251));
    for (int at = 32; at < 1472; ++at) {
        if (at < entry || at >= entry + 48) {
            ASSERT_EQ(file[at], 0) << "a byte outside the new entry at " << at;
        }
    }
}

TEST_F(RecordsWindowsTest, TheCustomFieldEntersNothing) {
    Form().Field.GameMode = kCustomMode;
    EXPECT_FALSE(Win(50));
    EXPECT_FALSE(Form().RecordsForm->isVisible());
    EXPECT_TRUE(File().isEmpty()) << "the custom field wrote the records file";
}

TEST_F(RecordsWindowsTest, TheCloseBoxEntersNothingButTheWindowOpens) {
    Form().ProfyItem->trigger();
    ASSERT_TRUE(Win(80, [](TInputName& d) {
        QTest::keyClicks(d.Edit1, QStringLiteral("Anna"));
        d.close();
    }));
    EXPECT_TRUE(File().isEmpty());
    EXPECT_TRUE(Form().RecordsForm->isVisible());
    EXPECT_EQ(Form().RecordsForm->Tabs->currentIndex(), 2);
    EXPECT_TRUE(Form().RecordsForm->EntryLabels[0].Name->text().isEmpty());
}

TEST_F(RecordsWindowsTest, ASecondRecordOffersTheNameAndATieGoesBelow) {
    ASSERT_TRUE(Win(90, [](TInputName& d) { Type(d, QStringLiteral("Anna")); }));
    QString offered;
    ASSERT_TRUE(Win(90, [&](TInputName& d) {
        offered = d.Edit1->text();
        QTest::keyClick(d.Edit1, Qt::Key_Return);
    }));
    EXPECT_EQ(offered, QStringLiteral("Anna"));
    ASSERT_TRUE(Win(95, [](TInputName& d) { Type(d, QStringLiteral("Boris")); }));
    const auto& rows = Form().RecordsForm->EntryLabels;
    EXPECT_EQ(rows[0].Name->text(), QStringLiteral("Anna"));
    EXPECT_EQ(rows[1].Name->text(), QStringLiteral("Anna")) << "the tie did not go below";
    EXPECT_EQ(rows[2].Name->text(), QStringLiteral("Boris"));
    EXPECT_EQ(rows[2].Time->text(), QStringLiteral("9"));  // 9.5 s counts as 9
    EXPECT_TRUE(rows[2].Name->font().bold());
    EXPECT_FALSE(rows[0].Name->font().bold()) << "an older record stayed the newest";
}

TEST_F(RecordsWindowsTest, NamesAreLimitedAndShownAsPlainText) {
    const QString markup = QStringLiteral("<b>x</b><img src=a>");
    ASSERT_TRUE(Win(60, [&](TInputName& d) {
        QTest::keyClicks(d.Edit1, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        EXPECT_EQ(d.Edit1->text(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
        Type(d, markup);
    }));
    QLabel* shown = Form().RecordsForm->EntryLabels[0].Name;
    EXPECT_EQ(shown->text(), markup);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    // Read as markup the name would shrink to one bold x.
    EXPECT_GE(shown->sizeHint().width(), QFontMetrics(shown->font()).horizontalAdvance(markup));
}

TEST_F(RecordsWindowsTest, TheRecordsItemRestoresAnOpenWindowAndKeepsItsTab) {
    TRecordsForm& records = *Form().RecordsForm;
    Form().RecordsItem->trigger();
    ASSERT_TRUE(records.isVisible());
    EXPECT_EQ(records.Tabs->currentIndex(), 0);
    EXPECT_EQ(records.focusWidget(), records.Button1);
    QTest::mouseClick(records.Tabs, Qt::LeftButton, {},
                      records.Tabs->tabRect(2).center());  // the user picks a tab
    ASSERT_EQ(records.Tabs->currentIndex(), 2);
    const QPoint place = records.pos();
    records.setWindowState(Qt::WindowMinimized);
    Form().ProfyItem->trigger();
    Form().RecordsItem->trigger();
    EXPECT_FALSE(records.windowState().testFlag(Qt::WindowMinimized));
    EXPECT_EQ(records.Tabs->currentIndex(), 2);
    EXPECT_EQ(records.pos(), place);

    // Esc closes it as its OK does; reopened with the custom field, it shows novice.
    QTest::keyClick(&records, Qt::Key_Escape);
    EXPECT_FALSE(records.isVisible());
    Form().Field.GameMode = kCustomMode;
    w->Activate();
    QTest::keyClick(w->Handle(), Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(records.isVisible());
    EXPECT_EQ(records.Tabs->currentIndex(), 0);
    EXPECT_EQ(records.windowTitle(), QStringLiteral("Лучшие игроки"));
}

}  // namespace
}  // namespace kelvaro::test
