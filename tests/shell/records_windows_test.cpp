// The best players window and the name dialog, reached by winning games in the real main window.
#include <qpa/qwindowsysteminterface.h>
#include <QAccessible>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QTabBar>
#include <QWindow>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>

#include "../records/test_support.h"
#include "cp1251.h"
#include "placement.h"
#include "records_windows.h"
#include "shell_support.h"

namespace {

// Set, the next flush of a file to the disk fails as a failing disk makes it fail.
std::atomic<bool> FailNextFlush{false};

}  // namespace

// The program's fsync, in place of the C library's for this test program: the system's own,
// unless a failure is asked for.
extern "C" int fsync(int fd) {
    if (FailNextFlush.exchange(false)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace kelvaro::test {
namespace {

// Closes a folder to new files while it lives, its files still writable: by its mode for an
// ordinary user, and for the superuser, whom no mode stops, by the immutable attribute. Closed()
// is false where neither is to be had.
class ClosedFolder {
public:
    explicit ClosedFolder(const QString& folder) : Path(QFile::encodeName(folder)) {
        if (geteuid() != 0) {
            ByMode = chmod(Path.constData(), 0555) == 0;
        } else {
            ByAttribute.emplace(Path.toStdString());
        }
    }
    ~ClosedFolder() {
        if (ByMode) {
            chmod(Path.constData(), 0700);
        }
    }
    ClosedFolder(const ClosedFolder&) = delete;
    ClosedFolder& operator=(const ClosedFolder&) = delete;

    bool Closed() const { return ByMode || (ByAttribute && ByAttribute->Set()); }

private:
    QByteArray Path;
    bool ByMode = false;
    std::optional<ScopedImmutableFolder> ByAttribute;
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

    struct StoredEntry {
        int mode;
        int rank;
        std::uint8_t state;
        std::int32_t seconds;
        QByteArray name;  // Windows-1251, at most 20 bytes
    };

    // Writes Hiscore.dat with these entries, every other one empty, and a checksum that matches.
    void WriteFile(const std::vector<StoredEntry>& entries) const {
        QByteArray body(1440, '\0');
        for (const StoredEntry& e : entries) {
            const int at = ((e.mode - 1) * 10 + e.rank - 1) * 48;
            body[at] = static_cast<char>(e.state);
            for (int i = 0; i < 4; ++i) {
                body[at + 20 + i] = static_cast<char>(e.seconds >> (8 * i));
            }
            body[at + 24] = static_cast<char>(e.name.size());
            body.replace(at + 25, e.name.size(), e.name);
        }
        QByteArray header(32, '\0');
        header[0] = 1;
        header[1] = 51;
        const std::uint16_t crc = Xmodem(body);
        header[28] = static_cast<char>(crc & 0xFF);
        header[29] = static_cast<char>(crc >> 8);
        QFile file(Folder.filePath(QStringLiteral("Hiscore.dat")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(header + body);
    }

    // Opens the best players window with its key in the main window.
    TRecordsForm& OpenRecords() {
        w->Activate();
        QTest::keyClick(w->Handle(), Qt::Key_R, Qt::AltModifier);
        TRecordsForm& records = *Form().RecordsForm;
        EXPECT_TRUE(records.isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &records; }));
        return records;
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

// A minimise while the name dialog asks for the record's name, by the window manager (X11) or told
// by a compositor (KWin 6), leaves the dialog up; the game comes back to it, and the record goes
// into its table and the file.
TEST_F(RecordsWindowsTest, AMinimiseDuringTheNameDialogLosesNeitherTheDialogNorTheRecord) {
    for (const bool wayland : {false, true}) {
        SCOPED_TRACE(wayland ? "told by a Wayland compositor" : "by an X11 window manager");
        w = std::make_unique<Window>();
        QFile::remove(Folder.filePath(QStringLiteral("Hiscore.dat")));
        Form().Away->MinimiseUntold = wayland;
        QWindow* const main = Form().windowHandle();
        const auto away = [&](bool leaves) {
            if (wayland) {
                Form().Away->ExposureChanged(!leaves);
            } else {
                QWindowSystemInterface::handleWindowStateChanged<
                    QWindowSystemInterface::SynchronousDelivery>(
                    main, leaves ? Qt::WindowMinimized : Qt::WindowNoState);
            }
            QTest::qWait(20);
        };
        ASSERT_TRUE(Win(127, [&](TInputName& d) {
            away(true);
            EXPECT_TRUE(d.isVisible()) << "the minimise ended the name dialog";
            away(false);
            ASSERT_TRUE(d.isVisible()) << "the return ended the name dialog";
            Type(d, QStringLiteral("Ann"));
        }));
        EXPECT_EQ(Form().RecordsForm->EntryLabels[0].Name->text(), QStringLiteral("Ann"));
        EXPECT_TRUE(File().contains("Ann")) << "the record is not in the file";
    }
}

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

// A save that fails is told once, between the name dialog and the best players window, with the
// reason and the file's full path; the record shows all the same. Neither case can be written by
// the superuser either: a file without any write bit, a file larger than the process may make,
// and a game's folder removed while the game runs, whose name the path still carries.
TEST_F(RecordsWindowsTest, AFailedSaveIsToldAndTheRecordStillShows) {
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<void()> after;
        QString reason;  // the system's error, in the game's words
    };
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    const QString file = QDir(Folder.path()).absoluteFilePath(QStringLiteral("Hiscore.dat"));
    const Case cases[] = {
        {"a read-only file",
         [&] {
             WriteFile({});
             QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         },
         [&] { QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner); },
         QStringLiteral("нет доступа")},
        {"a file too large for the process",
         [&] {
             const rlimit small{1000, original.rlim_max};
             signal(SIGXFSZ, SIG_IGN);
             ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &original); }, QStringLiteral("файл слишком велик")},
        {"the game's folder removed", [&] { ASSERT_TRUE(QDir(Folder.path()).removeRecursively()); },
         [&] {
             ASSERT_TRUE(QDir().mkpath(Folder.path()));
             QDir::setCurrent(Folder.path());
         },
         QStringLiteral("нет такого файла или папки")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const QByteArray before = File();
        struct Told {
            QString text;
            bool nameDialogShown;
            bool recordsShown;
        };
        std::vector<Told> told;
        Form().ShowError = [&](const QString& text) {
            told.push_back({text, Form().InputName->isVisible(), Form().RecordsForm->isVisible()});
        };
        Form().RecordsForm->close();
        ASSERT_TRUE(Win(80, [&](TInputName& d) { Type(d, QStringLiteral("Ann")); }));
        c.after();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(
            told[0].text.startsWith(QStringLiteral("Не удалось сохранить таблицу рекордов: ") +
                                    c.reason + QStringLiteral("\n")))
            << told[0].text.toStdString();
        EXPECT_TRUE(told[0].text.endsWith(QStringLiteral("\n") + file))
            << told[0].text.toStdString();
        EXPECT_FALSE(told[0].nameDialogShown);
        EXPECT_FALSE(told[0].recordsShown);
        EXPECT_EQ(File(), before) << "the file changed";
        TRecordsForm& records = *Form().RecordsForm;
        EXPECT_TRUE(records.isVisible());
        EXPECT_EQ(records.EntryLabels[0].Name->text(), QStringLiteral("Ann"));
    }
}

// In a folder that takes no new file the record is written into the file itself; when the flush
// to the disk then fails, the record is in the file for every reader, but the player is told,
// after the dialog, that it may not have reached the disk.
TEST_F(RecordsWindowsTest, ARecordThatMayNotHaveReachedTheDiskIsTold) {
    WriteFile({});
    std::vector<QString> told;
    Form().ShowError = [&](const QString& text) {
        EXPECT_FALSE(Form().InputName->isVisible());
        told.push_back(text);
    };
    {
        const ClosedFolder closed(Folder.path());
        if (!closed.Closed()) {
            GTEST_SKIP() << "no folder closed to new files here";
        }
        ASSERT_TRUE(Win(80, [&](TInputName& d) {
            FailNextFlush = true;
            Type(d, QStringLiteral("Ann"));
        }));
    }
    EXPECT_FALSE(FailNextFlush.exchange(false)) << "nothing was flushed";
    const QString file = QDir(Folder.path()).absoluteFilePath(QStringLiteral("Hiscore.dat"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], QStringLiteral("Таблица рекордов записана, но, возможно, не попала на "
                                      "диск: ошибка ввода-вывода\n") +
                           file);
    EXPECT_TRUE(File().contains("Ann")) << "the record is not in the file";
    EXPECT_EQ(Form().RecordsForm->EntryLabels[0].Name->text(), QStringLiteral("Ann"));
}

// Another copy of the game fills the table with better times while the name is typed: the record
// no longer makes it, and the player is told so the way a failed save is told, after the dialog,
// with the file's path. The window then shows the other copy's table, as the file does.
TEST_F(RecordsWindowsTest, ARecordThatNoLongerMakesTheTableIsTold) {
    std::vector<StoredEntry> better;
    for (int rank = 1; rank <= 10; ++rank) {
        better.push_back({1, rank, 1, rank, QByteArray("Bob")});
    }
    std::vector<QString> told;
    Form().ShowError = [&](const QString& text) {
        EXPECT_FALSE(Form().InputName->isVisible());
        told.push_back(text);
    };
    ASSERT_TRUE(Win(200, [&](TInputName& d) {
        WriteFile(better);  // the other copy's save, after this copy read the file
        Type(d, QStringLiteral("Ann"));
    }));
    ASSERT_EQ(told.size(), 1u);
    const QString file = QDir(Folder.path()).absoluteFilePath(QStringLiteral("Hiscore.dat"));
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Не удалось внести рекорд в таблицу: ")))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(QStringLiteral("\n") + file)) << told[0].toStdString();
    const QByteArray onDisk = File();
    ASSERT_EQ(onDisk.size(), 1472);
    EXPECT_FALSE(onDisk.contains("Ann"));
    TRecordsForm& records = *Form().RecordsForm;
    EXPECT_TRUE(records.isVisible());
    EXPECT_EQ(records.EntryLabels[9].Name->text(), QStringLiteral("Bob"));
    EXPECT_EQ(records.EntryLabels[9].Time->text(), QStringLiteral("10"));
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

// The records item while the window is open behind the game brings it to the front and gives it
// the keys.
TEST_F(RecordsWindowsTest, TheRecordsItemGivesAnOpenWindowTheFocus) {
    TRecordsForm& records = OpenRecords();
    w->Activate();
    ASSERT_TRUE(records.isVisible());
    QTest::keyClick(w->Handle(), Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &records; }));
}

// Enter, keypad Enter and Space press the focused OK, and Esc closes the window as OK does. With
// the focus on the tabs Enter presses nothing: OK is no default button.
TEST_F(RecordsWindowsTest, KeysOnTheFocusedOkCloseTheWindow) {
    struct Case {
        const char* name;
        bool onTabs;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    const Case cases[] = {
        {"Enter", false, Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter", false, Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Space", false, Qt::Key_Space, Qt::NoModifier, true},
        {"Esc", false, Qt::Key_Escape, Qt::NoModifier, true},
        {"Enter on the tabs", true, Qt::Key_Return, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordsForm& records = OpenRecords();
        ASSERT_EQ(records.focusWidget(), records.Button1);
        if (c.onTabs) {
            QTest::keyClick(records.focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(records.focusWidget(), records.Tabs);
        }
        QTest::keyClick(records.focusWidget(), c.key, c.modifiers);
        EXPECT_EQ(records.isVisible(), !c.closes);
        records.hide();
    }
}

// Twenty of the widest letters show whole in the name column, bold or not, and the column stays
// inside the tabs' area and the window, clear of the times.
TEST_F(RecordsWindowsTest, TwentyLetterNamesShowWhole) {
    const std::pair<QByteArray, std::uint8_t> names[] = {
        {QByteArray(20, '\xD8'), 2},  // Ш
        {QByteArray(20, '\xD9'), 2},  // Щ
        {QByteArray(20, '\xC6'), 2},  // Ж
        {QByteArray(20, 'W'), 2},     // bold
        {QByteArray(20, 'W'), 1},     // regular
    };
    std::vector<StoredEntry> entries;
    for (int r = 1; r <= 5; ++r) {
        entries.push_back({1, r, names[r - 1].second, r * 10, names[r - 1].first});
    }
    WriteFile(entries);
    TRecordsForm& records = OpenRecords();
    for (int r = 0; r < 5; ++r) {
        const QLabel* name = records.EntryLabels[r].Name;
        const QLabel* time = records.EntryLabels[r].Time;
        SCOPED_TRACE(name->text().toStdString());
        EXPECT_EQ(name->text().toStdString(), Cp1251ToUtf8(names[r].first.toStdString()));
        EXPECT_EQ(name->font().bold(), names[r].second == 2);
        EXPECT_LE(QFontMetrics(name->font()).horizontalAdvance(name->text()),
                  name->contentsRect().width());
        EXPECT_LT(name->geometry().right(), time->geometry().left()) << "the time covers the name";
        for (const QLabel* label : {name, time}) {
            EXPECT_TRUE(records.Bevel1->geometry().contains(label->geometry()));
            EXPECT_TRUE(
                records.rect().contains(QRect(label->mapTo(&records, QPoint()), label->size())));
        }
    }
    EXPECT_EQ(records.Label3->x(), records.EntryLabels[0].Time->x())
        << "the heading left its column";
    EXPECT_EQ(records.Button1->geometry().right(), records.TabControl1->geometry().right());
    EXPECT_TRUE(records.rect().contains(records.Button1->geometry()));
}

// Control characters of a stored name show as spaces; the name's bytes stay as they are.
TEST_F(RecordsWindowsTest, ControlCharactersInANameShowAsSpaces) {
    QByteArray low;   // 0x00..0x13
    QByteArray high;  // 0x14..0x1F and 0x7F
    for (int c = 0; c < 0x20; ++c) {
        (c < 0x14 ? low : high) += static_cast<char>(c);
    }
    high += '\x7F';
    const std::pair<QByteArray, QString> names[] = {
        {QByteArray("A\nB\r\nC"), QStringLiteral("A B  C")},
        {QByteArray("\x1B[1mX"), QStringLiteral(" [1mX")},
        {QByteArray("\xC8\xE2\0\xE0\xED", 5), QStringLiteral("Ив ан")},
        {low, QString(20, QLatin1Char(' '))},
        {high, QString(13, QLatin1Char(' '))},
    };
    std::vector<StoredEntry> entries;
    for (int r = 1; r <= 5; ++r) {
        entries.push_back({1, r, 1, r * 10, names[r - 1].first});
    }
    WriteFile(entries);
    TRecordsForm& records = OpenRecords();
    for (int r = 1; r <= 5; ++r) {
        const auto& [stored, shown] = names[r - 1];
        EXPECT_EQ(records.EntryLabels[r - 1].Name->text().toStdString(), shown.toStdString())
            << "rank " << r;
        const std::uint8_t* name =
            &Form().RecordsState.RecordsTable[EntryOffset(1, r) + kNameOffset];
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(name), stored.size()), stored)
            << "rank " << r;
    }
}

// An "&" of a name shows as itself, though the name's label has a buddy: the name draws exactly
// as a plain label of the same text draws it, and a screen reader reads the name as it is.
TEST_F(RecordsWindowsTest, AnAmpersandInANameShowsAsItself) {
    const std::pair<QByteArray, QString> names[] = {
        {QByteArray("R&D"), QStringLiteral("R&D")},
        {QByteArray("&&x&"), QStringLiteral("&&x&")},
        {QByteArray("A\x01&B"), QStringLiteral("A &B")},
    };
    std::vector<StoredEntry> entries;
    for (int r = 1; r <= 3; ++r) {
        entries.push_back(
            {1, r, static_cast<std::uint8_t>(r == 3 ? 2 : 1), r * 10, names[r - 1].first});
    }
    WriteFile(entries);
    TRecordsForm& records = OpenRecords();
    const auto drawn = [](QLabel& label) {
        QImage image(label.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    for (int r = 1; r <= 3; ++r) {
        const QString& shown = names[r - 1].second;
        SCOPED_TRACE(shown.toStdString());
        QLabel* name = records.EntryLabels[r - 1].Name;
        QLabel plain(shown);
        plain.setTextFormat(Qt::PlainText);
        plain.setFont(name->font());
        plain.setAlignment(name->alignment());
        plain.setPalette(name->palette());
        plain.resize(name->size());
        EXPECT_TRUE(drawn(*name) == drawn(plain)) << "the name draws otherwise";
        EXPECT_EQ(
            QAccessible::queryAccessibleInterface(name)->text(QAccessible::Name).toStdString(),
            shown.toStdString());
    }
}

// A screen reader reads the name dialog's question with its box, and the best players window's
// ten rows once as the window opens, with the button that has the keys, and with the tab the user
// picks.
TEST_F(RecordsWindowsTest, AScreenReaderReadsTheQuestionAndTheRows) {
    bool labelled = false;
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(Form().InputName->Edit1);
    for (const auto& [other, relation] : box->relations(QAccessible::Label)) {
        labelled = labelled || other->object() == Form().InputName->Label1;
    }
    EXPECT_TRUE(labelled) << "the name box is not labelled by the question";

    WriteFile({{1, 1, 1, 21, "Ivan"}, {1, 2, 2, 32, "Anna Maria"}, {2, 1, 1, 5, "Petr"}});
    TRecordsForm& records = OpenRecords();
    const QString novice = QStringLiteral(
        "1 место: Ivan, 21 секунда. 2 место: Anna Maria, 32 секунды. 3 место: пусто. 4 место: "
        "пусто. 5 место: пусто. 6 место: пусто. 7 место: пусто. 8 место: пусто. 9 место: пусто. "
        "10 место: пусто.");
    ASSERT_TRUE(records.Button1->hasFocus());
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(records.Button1)->text(QAccessible::Description),
        novice);
    // Told by the window as well, the rows would be heard twice.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&records)->text(QAccessible::Description),
              QString());
    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(records.Tabs);
    ASSERT_GE(tabs->childCount(), 3);  // the tabs, then the scroll buttons
    EXPECT_EQ(tabs->child(0)->text(QAccessible::Name), QStringLiteral("Новичок. ") + novice);
    EXPECT_EQ(tabs->child(1)->text(QAccessible::Name), QStringLiteral("Любитель"));

    QTest::mouseClick(records.Tabs, Qt::LeftButton, {}, records.Tabs->tabRect(1).center());
    EXPECT_TRUE(tabs->child(1)
                    ->text(QAccessible::Name)
                    .startsWith(QStringLiteral("Любитель. 1 место: Petr, 5 секунд. 2 место: "
                                               "пусто.")))
        << tabs->child(1)->text(QAccessible::Name).toStdString();
    EXPECT_EQ(tabs->child(0)->text(QAccessible::Name), QStringLiteral("Новичок"));
    // The rows' labels are no lines of the window's own: a name belongs to its time.
    QAccessibleInterface* name = QAccessible::queryAccessibleInterface(records.EntryLabels[1].Name);
    EXPECT_FALSE(name->relations().empty());
}

// A full table: a time a second under its tenth opens the dialog and goes in last; an equal or
// longer one opens nothing at all. The win rounds tenths 6..9 up, and the rest are dropped.
TEST_F(RecordsWindowsTest, AFullTableTakesOnlyATimeUnderItsTenth) {
    std::vector<StoredEntry> full;
    for (int rank = 1; rank <= 10; ++rank) {
        full.push_back({1, rank, 1, rank * 5, QByteArray("Bob")});
    }
    const struct {
        std::int32_t gameTime;  // tenths of a second
        bool opens;
    } cases[] = {{495, true}, {496, false}, {500, false}, {505, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gameTime);
        WriteFile(full);
        w = std::make_unique<Window>();  // a new run reads the file anew
        EXPECT_EQ(Win(c.gameTime, [](TInputName& d) { Type(d, QStringLiteral("Ann")); }), c.opens);
        TRecordsForm& records = *Form().RecordsForm;
        EXPECT_EQ(records.isVisible(), c.opens);
        if (c.opens) {
            EXPECT_EQ(records.EntryLabels[9].Name->text(), QStringLiteral("Ann"));
            EXPECT_EQ(records.EntryLabels[9].Time->text(), QStringLiteral("49"));
            EXPECT_EQ(records.EntryLabels[8].Name->text(), QStringLiteral("Bob"));
        }
    }
}

// Each tab shows its own table: the rows a fuller table filled are empty on a sparser one.
TEST_F(RecordsWindowsTest, ATabShowsOnlyItsOwnTable) {
    WriteFile({{1, 1, 1, 21, "Ivan"},
               {1, 2, 2, 32, "Anna"},
               {1, 3, 1, 40, "Oleg"},
               {2, 1, 2, 5, "Petr"}});
    TRecordsForm& records = OpenRecords();
    ASSERT_EQ(records.EntryLabels[2].Name->text(), QStringLiteral("Oleg"));
    QTest::mouseClick(records.Tabs, Qt::LeftButton, {}, records.Tabs->tabRect(1).center());
    ASSERT_EQ(records.Tabs->currentIndex(), 1);
    EXPECT_EQ(records.EntryLabels[0].Name->text(), QStringLiteral("Petr"));
    EXPECT_EQ(records.EntryLabels[0].Time->text(), QStringLiteral("5"));
    EXPECT_TRUE(records.EntryLabels[0].Name->font().bold());
    for (int r = 1; r < 10; ++r) {
        EXPECT_TRUE(records.EntryLabels[r].Name->text().isEmpty()) << "rank " << r + 1;
        EXPECT_TRUE(records.EntryLabels[r].Time->text().isEmpty()) << "rank " << r + 1;
    }
    QTest::mouseClick(records.Tabs, Qt::LeftButton, {}, records.Tabs->tabRect(2).center());
    for (int r = 0; r < 10; ++r) {
        EXPECT_TRUE(records.EntryLabels[r].Name->text().isEmpty()) << "rank " << r + 1;
    }
    QTest::mouseClick(records.Tabs, Qt::LeftButton, {}, records.Tabs->tabRect(0).center());
    EXPECT_EQ(records.EntryLabels[1].Name->text(), QStringLiteral("Anna"));
    EXPECT_TRUE(records.EntryLabels[1].Name->font().bold());
    EXPECT_FALSE(records.EntryLabels[0].Name->font().bold());
    EXPECT_EQ(records.EntryLabels[2].Time->text(), QStringLiteral("40"));
}

// The name dialog opens over the game wherever the game stands, and so does the best players
// window each time it opens anew: also over a novice game at the screen's right edge, narrower
// than either, where they stand out past the edge.
TEST_F(RecordsWindowsTest, BothWindowsOpenOverTheGame) {
    const auto over = [&](const QWidget& window) {
        return CentredOver(Form().frameGeometry(), window.frameGeometry().size());
    };
    const QRect screen = Form().screen()->availableGeometry();
    ASSERT_LT(Form().frameGeometry().width(), Form().InputName->width());
    const int atTheEdge = screen.right() + 1 - Form().frameGeometry().width();
    for (const QPoint place : {QPoint(200, 130), QPoint(atTheEdge, screen.top() + 40)}) {
        SCOPED_TRACE(testing::Message() << "the game at " << place.x() << ", " << place.y());
        Form().RecordsForm->close();
        Form().move(place);
        QPoint dialogAt;
        QPoint dialogOver;
        ASSERT_TRUE(Win(90, [&](TInputName& d) {
            dialogAt = d.frameGeometry().topLeft();
            dialogOver = over(d);
            Type(d, QStringLiteral("Ann"));
        }));
        EXPECT_EQ(dialogAt, dialogOver) << "the name dialog";
        TRecordsForm& records = *Form().RecordsForm;
        ASSERT_TRUE(records.isVisible());
        EXPECT_EQ(records.frameGeometry().topLeft(), over(records)) << "the best players window";
        EXPECT_EQ(Form().pos(), place) << "the game did not stay where it was put";
    }
}

TEST(RecordRowText, SaysThePlaceTheNameAndTheSeconds) {
    const struct {
        int rank;
        bool empty;
        const char* name;
        int seconds;
        const char* spoken;
    } table[] = {
        {1, false, "Иван", 1, "1 место: Иван, 1 секунда."},
        {2, false, "Anna", 3, "2 место: Anna, 3 секунды."},
        {3, false, "Anna", 5, "3 место: Anna, 5 секунд."},
        {4, false, "Anna", 11, "4 место: Anna, 11 секунд."},
        {5, false, "Anna", 12, "5 место: Anna, 12 секунд."},
        {6, false, "Anna", 21, "6 место: Anna, 21 секунда."},
        {7, false, "Anna", 104, "7 место: Anna, 104 секунды."},
        {8, false, "Anna", 111, "8 место: Anna, 111 секунд."},
        {9, false, "Anna", 999, "9 место: Anna, 999 секунд."},
        {10, true, "", 0, "10 место: пусто."},
        {1, false, "%3 %1%2", 7, "1 место: %3 %1%2, 7 секунд."},  // the name is no pattern
    };
    for (const auto& row : table) {
        RecordRow stored;
        stored.Empty = row.empty;
        stored.Name = row.name;
        stored.Seconds = row.seconds;
        EXPECT_EQ(RecordRowText(row.rank, stored).toStdString(), row.spoken) << row.rank;
    }
}

}  // namespace
}  // namespace kelvaro::test
