// Flushes to the disk: a save written in place whose flush then fails holds the record, so it is
// told as perhaps not on the disk and never entered a second time; a new file whose flush fails
// never replaces the old one; and a save flushes its new file and then the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "best_times.h"
#include "error_words.h"
#include "records_file.h"
#include "test_support.h"

namespace {

// Set, the next flush of a file to the disk fails as a failing disk makes it fail.
std::atomic<bool> FailNextFlush{false};

// While set, the file (device and inode) of every flush goes into Flushed, in order.
std::atomic<bool> NoteFlushes{false};
std::vector<std::pair<dev_t, ino_t>> Flushed;

}  // namespace

// The program's fsync, in place of the C library's for this test program: the system's own,
// unless a failure is asked for.
extern "C" int fsync(int fd) {
    struct stat st = {};
    if (NoteFlushes && fstat(fd, &st) == 0) {
        Flushed.emplace_back(st.st_dev, st.st_ino);
    }
    if (FailNextFlush.exchange(false)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace kelvaro {
namespace {

constexpr int kNovice = 1;

// The file lies in a folder where no new file may be made, so each save writes it in place; the
// first save's flush fails. Run as an ordinary user, for whom the folder's mode counts.
TEST(UnsyncedSaveTest, ARecordWrittenButNotFlushedIsInTheFileOnce) {
    test::TempDir dir;
    const std::filesystem::path file = dir.Path() / "Hiscore.dat";
    test::WriteBytes(file, test::BuildFile(TRecordsTable{}));
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
    // The child's findings, as bits of its exit status.
    enum : int {
        kNotSaved = 1,
        kNotTold = 2,
        kFlushNotAsked = 4,
        kSecondFailed = 8,
        kBadUser = 16
    };
    const int status = test::RunInChild([&] {
        if (!test::BecomeOrdinaryUser()) {
            return int{kBadUser};
        }
        Records copy;
        copy.FileName = file;
        int found = 0;
        SetPlayerName(copy, "Ann");
        FailNextFlush = true;
        const EnteredRecord first = EnterNewRecord(copy, kNovice, 40, SystemTime{}, SystemInfo{});
        found |= first.SaveFailed ? kNotSaved : 0;
        found |= first.Error != ErrorWords(EIO) ? kNotTold : 0;
        found |= FailNextFlush ? kFlushNotAsked : 0;
        SetPlayerName(copy, "Bob");
        const EnteredRecord second = EnterNewRecord(copy, kNovice, 50, SystemTime{}, SystemInfo{});
        found |= second.SaveFailed || !second.Error.empty() ? kSecondFailed : 0;
        return found;
    });
    chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(status, 0) << "1 not saved, 2 not told, 4 no flush, 8 second save failed, 16 no user";

    Records next;
    next.FileName = file;
    LoadRecords(next);
    std::vector<std::string> names;
    for (int rank = 1; rank <= kRanks; ++rank) {
        const RecordRow row = ReadRecordRow(next.RecordsTable, kNovice, rank);
        if (!row.Empty) {
            names.push_back(row.Name + ":" + std::to_string(row.Seconds));
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Ann:40", "Bob:50"}));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Hiscore.dat"});
}

// The new file could not be flushed, so it may never reach the disk: it does not replace the old
// one, it is removed, and the save says why.
TEST(FlushedSaveTest, ANewFileThatCannotBeFlushedNeverReplacesTheOldOne) {
    test::TempDir dir;
    Records records;
    records.FileName = dir.Path() / "Hiscore.dat";
    const std::vector<std::uint8_t> old = test::BuildFile(test::PatternTable());
    test::WriteBytes(records.FileName, old);
    std::string why;
    FailNextFlush = true;
    EXPECT_FALSE(SaveRecords(records, SystemInfo{}, &why));
    EXPECT_FALSE(FailNextFlush) << "nothing was flushed";
    FailNextFlush = false;
    EXPECT_EQ(why, ErrorWords(EIO));
    EXPECT_EQ(test::ReadBytes(records.FileName), old);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Hiscore.dat"});
}

// The new file reaches the disk before it takes the old one's name, and the folder after, so
// that the new name lasts through a crash as well.
TEST(FlushedSaveTest, TheNewFileAndThenItsFolderAreFlushed) {
    test::TempDir dir;
    Records records;
    records.FileName = dir.Path() / "Hiscore.dat";
    test::WriteBytes(records.FileName, test::BuildFile(TRecordsTable{}));
    records.RecordsTable = test::PatternTable();
    Flushed.clear();
    NoteFlushes = true;
    const bool saved = SaveRecords(records, SystemInfo{});
    NoteFlushes = false;
    ASSERT_TRUE(saved);
    struct stat file = {};
    struct stat folder = {};
    ASSERT_EQ(stat(records.FileName.c_str(), &file), 0);
    ASSERT_EQ(stat(dir.Path().c_str(), &folder), 0);
    const std::vector<std::pair<dev_t, ino_t>> expected = {{file.st_dev, file.st_ino},
                                                           {folder.st_dev, folder.st_ino}};
    EXPECT_EQ(Flushed, expected);
}

}  // namespace
}  // namespace kelvaro
