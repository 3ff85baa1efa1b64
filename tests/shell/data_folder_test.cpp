// The data folder of a game started from the desktop menu: where it is, its making, and a won
// record landing in it.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "data_folder.h"
#include "records_windows.h"
#include "shell_support.h"

namespace kelvaro::test {
namespace {

namespace fs = std::filesystem;

TEST(DataFolderTest, FollowsTheBaseDirectoryRules) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        const char* folder;
    };
    const Case cases[] = {
        {"/data", "/home/ann", "/data/Kelvaro"},
        {nullptr, "/home/ann", "/home/ann/.local/share/Kelvaro"},
        {"", "/home/ann", "/home/ann/.local/share/Kelvaro"},
        {"relative/data", "/home/ann", "/home/ann/.local/share/Kelvaro"},  // not absolute: ignored
        {nullptr, nullptr, ""},
        {nullptr, "home", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(DataFolder(c.xdgDataHome, c.home), fs::path(c.folder));
    }
}

class EnterDataFolderTest : public ::testing::Test {
protected:
    ~EnterDataFolderTest() override { fs::current_path(Before); }
    const fs::path Before = fs::current_path();
    QTemporaryDir Scratch;
    const fs::path Root = Scratch.path().toStdString();
};

TEST_F(EnterDataFolderTest, MakesTheWholePathAndGoesThere) {
    const fs::path folder = DataFolder(nullptr, Root.c_str());
    EXPECT_EQ(EnterDataFolder(folder), "");
    EXPECT_EQ(fs::current_path(), folder);
    EXPECT_EQ(EnterDataFolder(folder), "") << "a folder made before is taken as it is";
}

// Folders the game makes are the user's alone, whatever the umask allows; folders already there
// keep their mode.
TEST_F(EnterDataFolderTest, TheFoldersItMakesAreForTheUserAlone) {
    const mode_t umaskBefore = umask(022);
    fs::create_directories(Root / "home" / ".local");
    fs::permissions(Root / "home" / ".local", fs::perms(0751));
    const fs::path folder = DataFolder(nullptr, (Root / "home").c_str());
    const std::string error = EnterDataFolder(folder);
    umask(umaskBefore);
    ASSERT_EQ(error, "");
    const struct {
        fs::path folder;
        unsigned mode;
    } cases[] = {
        {Root / "home" / ".local", 0751},
        {Root / "home" / ".local" / "share", 0700},
        {folder, 0700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(static_cast<unsigned>(fs::status(c.folder).permissions()), c.mode);
    }
}

TEST_F(EnterDataFolderTest, AFolderThatCannotBeMadeLeavesTheCurrentOne) {
    std::ofstream(Root / "share") << "a file where the folder should be";
    EXPECT_NE(EnterDataFolder(Root / "share" / "Kelvaro"), "");
    EXPECT_NE(EnterDataFolder({}), "");
    EXPECT_EQ(fs::current_path(), Before);
}

// A file by the folder's own name: every folder on the path is there, but none to go into.
TEST_F(EnterDataFolderTest, AFileInTheFoldersPlaceIsNoFolderToGoInto) {
    std::ofstream(Root / "Kelvaro") << "a file where the folder should be";
    EXPECT_NE(EnterDataFolder(Root / "Kelvaro"), "");
    EXPECT_EQ(fs::current_path(), Before);
}

// The desktop entry's option, then a won novice game whose record is entered: the records file is
// made in the data folder and nowhere else.
TEST_F(EnterDataFolderTest, AWonRecordIsKeptInTheDataFolder) {
    const fs::path started = Root / "started-here";
    fs::create_directories(started);
    fs::current_path(started);
    const fs::path folder = DataFolder((Root / "data").c_str(), nullptr);
    ASSERT_EQ(EnterDataFolder(folder), "");

    Window w;
    LayMines(*w.Form, kTwoMines);
    w.Click(Qt::LeftButton, 1, 1);
    w.Mark(7, 8, kMini);
    WhenShown dialog(w.Form->InputName, [&] {
        w.Form->InputName->Edit1->setText(QStringLiteral("Ann"));
        QTest::keyClick(w.Form->InputName->Edit1, Qt::Key_Return);
    });
    w.Mark(8, 8, kMini);
    ASSERT_TRUE(dialog.Seen) << "the win asked for no name";
    EXPECT_TRUE(fs::is_regular_file(folder / "Hiscore.dat"));
    EXPECT_FALSE(fs::exists(started / "Hiscore.dat"));
}

}  // namespace
}  // namespace kelvaro::test
