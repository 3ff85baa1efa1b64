// Records that several copies of the game save into one file, and saves that die partway.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "best_times.h"
#include "records_file.h"
#include "test_support.h"

namespace kelvaro {
namespace {

using test::BuildFile;
using test::ReadBytes;
using test::WriteBytes;

constexpr int kNovice = 1;

// A copy of the game over the folder: its own records state, the file read once as the game
// reads it when a time is first offered.
Records Copy(const std::filesystem::path& file) {
    Records records;
    records.FileName = file;
    EnsureRecordsLoaded(records);
    return records;
}

EnteredRecord Enter(Records& copy, const char* name, std::int32_t secs) {
    SetPlayerName(copy, name);
    return EnterNewRecord(copy, kNovice, secs, SystemTime{}, SystemInfo{});
}

std::vector<std::string> NamesOnDisk(const std::filesystem::path& file) {
    Records next = Copy(file);  // the next start of the game
    std::vector<std::string> names;
    for (int rank = 1; rank <= kRanks; ++rank) {
        const RecordRow row = ReadRecordRow(next.RecordsTable, kNovice, rank);
        if (!row.Empty) {
            names.push_back(row.Name + ":" + std::to_string(row.Seconds) + (row.Newest ? "*" : ""));
        }
    }
    return names;
}

class SharedRecordsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    const std::filesystem::path file = dir.Path() / "Hiscore.dat";
};

// Two copies started from one folder, each with the file as it was at its start: each record
// ends in the file, ranked among the other copy's, whichever saves last.
TEST_F(SharedRecordsTest, TwoCopiesKeepBothRecordsInOrder) {
    TRecordsTable table{};
    test::PutEntry(table, kNovice, 1, 2, 30, "Old");
    WriteBytes(file, BuildFile(table));
    Records first = Copy(file);
    Records second = Copy(file);

    EXPECT_EQ(Enter(first, "Ann", 40).Rank, 2);
    EXPECT_EQ(Enter(second, "Bob", 20).Rank, 1) << "ranked against Ann's record too";
    EXPECT_EQ(NamesOnDisk(file), (std::vector<std::string>{"Bob:20*", "Old:30", "Ann:40"}));
    EXPECT_EQ(Enter(first, "Cid", 35).Rank, 3) << "the first copy takes Bob's save in turn";
    EXPECT_EQ(NamesOnDisk(file),
              (std::vector<std::string>{"Bob:20", "Old:30", "Cid:35*", "Ann:40"}));
    // Each copy's window shows what the file holds.
    EXPECT_EQ(first.RecordsTable, *ReadWholeTable(file));
}

// Only a whole file is taken over the table in memory, and a record that could not be saved is
// ranked into it again, not lost.
TEST_F(SharedRecordsTest, ADamagedFileOrAnUnsavedRecordKeepsTheTableInMemory) {
    Records copy = Copy(file);
    EXPECT_EQ(Enter(copy, "Ann", 40).Rank, 1);

    std::vector<std::uint8_t> damaged = ReadBytes(file);
    damaged[kHeaderSize + 30] ^= 0xFF;
    damaged[kHeaderSize + 20] ^= 0xFF;  // Ann's time would read 215
    WriteBytes(file, damaged);
    EXPECT_EQ(Enter(copy, "Bob", 50).Rank, 2);
    EXPECT_EQ(NamesOnDisk(file), (std::vector<std::string>{"Ann:40", "Bob:50*"}))
        << "the damaged file was taken";

    // Another copy saves while this one's last record could not be written.
    Records other = Copy(file);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const EnteredRecord failed = Enter(copy, "Cid", 60);
    EXPECT_TRUE(failed.SaveFailed);
    EXPECT_FALSE(failed.Error.empty());
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(Enter(other, "Dan", 10).Rank, 1);
    EXPECT_EQ(Enter(copy, "Eve", 70).Rank, 5) << "Cid's record was given up, or Dan's";
    EXPECT_EQ(NamesOnDisk(file),
              (std::vector<std::string>{"Dan:10", "Ann:40", "Bob:50", "Cid:60", "Eve:70*"}));
}

// The file emptied or cut short behind the game's back (a full disk, another program) is no
// other copy's save: the records in memory stay, and the next record writes them all back.
TEST_F(SharedRecordsTest, AnEmptiedOrShortFileKeepsTheTableInMemory) {
    TRecordsTable table{};
    test::PutEntry(table, kNovice, 1, kEntryNewest, 30, "Old");
    const std::vector<std::uint8_t> valid = BuildFile(table);
    // The first 32 + 48 bytes of a file with one entry, the checksum that of those 48 bytes.
    TRecordsTable firstEntry{};
    std::copy_n(table.begin(), kEntrySize, firstEntry.begin());
    std::vector<std::uint8_t> cut = BuildFile(firstEntry);
    cut.resize(kHeaderSize + kEntrySize);
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"0 bytes", {}},
        {"shorter than its header", std::vector<std::uint8_t>(valid.begin(), valid.begin() + 20)},
        {"a header of zero bytes alone", std::vector<std::uint8_t>(kHeaderSize, 0)},
        {"cut short after a checksum of the part", cut},
        {"one byte short", std::vector<std::uint8_t>(valid.begin(), valid.end() - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(file, valid);
        Records copy = Copy(file);
        EXPECT_EQ(Enter(copy, "Ann", 40).Rank, 2);
        WriteBytes(file, c.file);
        EXPECT_EQ(Enter(copy, "Bob", 50).Rank, 3) << "the damaged file was taken";
        EXPECT_EQ(NamesOnDisk(file), (std::vector<std::string>{"Old:30", "Ann:40", "Bob:50*"}));
    }
}

// A save reported as failed may have reached the file all the same: the next record finds the
// first one there and enters it no second time, newest or not.
TEST_F(SharedRecordsTest, AnUnsavedRecordTheFileHoldsAfterAllIsNotEnteredAgain) {
    Records copy = Copy(file);
    WriteBytes(file, BuildFile(TRecordsTable{}));
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    ASSERT_TRUE(Enter(copy, "Ann", 40).SaveFailed);
    // What the failed save meant to write lands in the file after all, and Bob's record after it
    // is the newest of another copy.
    TRecordsTable landed = copy.RecordsTable;
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    for (bool ownLast : {true, false}) {
        SCOPED_TRACE(ownLast ? "the file as the save meant it" : "another copy's record after it");
        TRecordsTable onDisk = landed;
        if (!ownLast) {
            onDisk[EntryOffset(kNovice, 1)] = kEntryFilled;
            test::PutEntry(onDisk, kNovice, 2, kEntryNewest, 50, "Bob");
        }
        WriteBytes(file, BuildFile(onDisk));
        Records again = copy;
        EXPECT_EQ(Enter(again, "Cid", 60).Rank, ownLast ? 2 : 3);
        EXPECT_EQ(NamesOnDisk(file),
                  ownLast ? (std::vector<std::string>{"Ann:40", "Cid:60*"})
                          : (std::vector<std::string>{"Ann:40", "Bob:50", "Cid:60*"}));
        EXPECT_TRUE(again.Unsaved.empty());
    }
}

// A record that could not be saved is ranked among the records another copy saved meanwhile,
// pushing the slower ones down; none of theirs is overwritten.
TEST_F(SharedRecordsTest, AnUnsavedRecordIsRankedAmongAnotherCopysRecords) {
    TRecordsTable table{};
    test::PutEntry(table, kNovice, 1, kEntryNewest, 30, "Old");
    WriteBytes(file, BuildFile(table));
    Records copy = Copy(file);
    Records other = Copy(file);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    ASSERT_TRUE(Enter(copy, "Ann", 40).SaveFailed);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(Enter(other, "Bob", 50).Rank, 2);
    EXPECT_EQ(Enter(copy, "Cid", 60).Rank, 4);
    EXPECT_EQ(NamesOnDisk(file),
              (std::vector<std::string>{"Old:30", "Ann:40", "Bob:50", "Cid:60*"}));
}

// A record that could not be saved stays in the table for the rest of the run: the next win is
// ranked against it, and the next save writes it.
TEST_F(SharedRecordsTest, AnUnsavedRecordStaysThroughTheNextWin) {
    WriteBytes(file, BuildFile(TRecordsTable{}));
    Records copy = Copy(file);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    ASSERT_TRUE(Enter(copy, "Ann", 40).SaveFailed);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(QualifyingRank(copy, kNovice, 455), 2) << "45.5 s is ranked below Ann's 40 s";
    EXPECT_EQ(ReadRecordRow(copy.RecordsTable, kNovice, 1).Name, "Ann");
    EXPECT_EQ(Enter(copy, "Bob", 45).Rank, 2);
    EXPECT_EQ(NamesOnDisk(file), (std::vector<std::string>{"Ann:40", "Bob:45*"}));
}

// How many descriptors of this process have the file open.
int OpenedHere(const std::filesystem::path& file) {
    int count = 0;
    std::error_code error;
    const std::filesystem::path named = std::filesystem::weakly_canonical(file, error);
    for (std::filesystem::directory_iterator fd("/proc/self/fd", error), end; !error && fd != end;
         fd.increment(error)) {
        std::error_code unreadable;
        count += std::filesystem::read_symlink(fd->path(), unreadable) == named ? 1 : 0;
    }
    return count;
}

// Another copy holds the lock from its read of the file to the end of its save. A record entered
// meanwhile waits for that save and is ranked among its records, instead of being saved first and
// then written over by the other copy's table, which never held it.
TEST_F(SharedRecordsTest, ARecordWaitsForTheSaveOfACopyThatHoldsTheLock) {
    WriteBytes(file, BuildFile(TRecordsTable{}));
    Records copy = Copy(file);
    const std::filesystem::path lockFile = file.native() + ".lock";
    std::optional<RecordsLock> other(std::in_place, file, std::chrono::milliseconds(0));
    ASSERT_TRUE(other->Held());
    std::atomic<bool> entered{false};
    std::thread entering([&] {
        Enter(copy, "Ann", 40);
        entered = true;
    });
    // Until the record asks for the lock (it opens the lock file) or is in, without a lock.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (OpenedHere(lockFile) < 2 && !entered && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    TRecordsTable theirs{};
    test::PutEntry(theirs, kNovice, 1, kEntryNewest, 50, "Bob");
    WriteBytes(file, BuildFile(theirs));  // the other copy's save, still under its lock
    other.reset();
    entering.join();
    EXPECT_EQ(NamesOnDisk(file), (std::vector<std::string>{"Ann:40*", "Bob:50"}));
}

TEST_F(SharedRecordsTest, TheLockIsExclusiveAndWaitsOnlyItsPatience) {
    std::optional<RecordsLock> held(std::in_place, file, std::chrono::milliseconds(0));
    ASSERT_TRUE(held->Held());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RecordsLock(file, std::chrono::milliseconds(50)).Held());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    // A record goes in without the lock when another copy keeps it too long.
    Records copy = Copy(file);
    EXPECT_EQ(Enter(copy, "Ann", 40).Rank, 1);
    EXPECT_EQ(NamesOnDisk(file), std::vector<std::string>{"Ann:40*"});
    held.reset();
    EXPECT_TRUE(RecordsLock(file, std::chrono::milliseconds(0)).Held());
    // A folder that takes no lock file goes without.
    EXPECT_FALSE(RecordsLock(dir.Path() / "missing" / "Hiscore.dat", {}).Held());
}

// A child saves two tables in turn, over and over, and is killed at a random moment: the file is
// always one whole table or the other, and the next save clears what the killed one left.
TEST_F(SharedRecordsTest, ASaveKilledAtAnyMomentLeavesAWholeFile) {
    TRecordsTable a = test::PatternTable();
    TRecordsTable b = a;
    b[7] ^= 0x5A;
    WriteBytes(file, BuildFile(a));
    const unsigned seed = std::random_device{}();
    std::cout << "seed " << seed << "\n";
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 3000);  // microseconds
    int leftovers = 0;
    for (int round = 0; round < 150; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Records saver;
            saver.FileName = file;
            for (int i = 0;; ++i) {
                saver.RecordsTable = i % 2 == 0 ? b : a;
                SaveRecords(saver, SystemInfo{});
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::optional<TRecordsTable> onDisk = ReadWholeTable(file);
        ASSERT_TRUE(onDisk) << "round " << round << ": the file is damaged";
        ASSERT_TRUE(*onDisk == a || *onDisk == b) << "round " << round;
        leftovers += static_cast<int>(dir.Names().size()) - 1;
    }
    std::cout << leftovers << " new files were left by killed saves\n";
    Records next;
    next.FileName = file;
    next.RecordsTable = a;
    ASSERT_TRUE(SaveRecords(next, SystemInfo{}));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Hiscore.dat"});
}

}  // namespace
}  // namespace kelvaro
