// Tests of the records file: the checksum, loading every kind of file, and saving safely.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "best_times.h"
#include "error_words.h"
#include "records_file.h"
#include "test_support.h"

namespace kelvaro {
namespace {

using test::BuildFile;
using test::PatternTable;
using test::ReadBytes;
using test::WriteBytes;

// Looks only at the State byte that starts each 48-byte entry. A table can count as empty here
// while names and times still lie in its other bytes.
bool AllEmpty(const TRecordsTable& table) {
    for (std::size_t at = 0; at < kTableSize; at += kEntrySize) {
        if (table[at] != 0) {
            return false;
        }
    }
    return true;
}

// Makes a table comparable with byte ranges cut from a file, which are vectors.
std::vector<std::uint8_t> AsVector(const TRecordsTable& table) {
    return {table.begin(), table.end()};
}

class RecordsFileTest : public ::testing::Test {
protected:
    // The temporary directory is a member, so it already exists when the body runs. Each test gets
    // a fixture and a folder of its own, and the records file is not there until a test writes it.
    RecordsFileTest() { records.FileName = dir.Path() / "Hiscore.dat"; }

    // Loads the given file content into fresh records.
    Records LoadFrom(const std::vector<std::uint8_t>& file) {
        // Replaces the file on disk but leaves the fixture's own tables untouched, so one test can
        // call this many times with different contents.
        WriteBytes(records.FileName, file);
        Records loaded;
        loaded.FileName = records.FileName;
        LoadRecords(loaded);
        return loaded;
    }

    test::TempDir dir;
    Records records;
};

TEST(RecordsChecksumTest, MatchesKnownValuesAndAnIndependentComputation) {
    const std::string check = "123456789";
    // 0x31C3 is the published check value of CRC-16/XMODEM for these nine digits.
    EXPECT_EQ(Crc16Xmodem({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}),
              0x31C3);
    // This CRC starts from 0 and has no final inversion, so zero bytes leave it at 0. A file of
    // nothing but zeros therefore has a matching checksum and loads as valid, empty tables.
    EXPECT_EQ(RecordsChecksum(TRecordsTable{}), 0);
    const TRecordsTable table = PatternTable();
    EXPECT_EQ(RecordsChecksum(table), test::ReferenceCrc(table.data(), table.size()));
}

// Names, dates and times stay in memory after clearing. Code that reads an entry must look at
// State first.
TEST(ClearRecordsTest, ZeroesOnlyTheStateBytes) {
    TRecordsTable table = PatternTable();
    const TRecordsTable before = table;
    ClearRecords(table);
    for (std::size_t i = 0; i < kTableSize; ++i) {
        EXPECT_EQ(table[i], i % kEntrySize == 0 ? 0 : before[i]) << "byte " << i;
    }
}

TEST_F(RecordsFileTest, NoFileGivesEmptyTablesAndCountsAsLoaded) {
    LoadRecords(records);
    EXPECT_TRUE(records.RecordsLoaded);
    EXPECT_TRUE(AllEmpty(records.RecordsTable));
    EXPECT_TRUE(dir.Names().empty());  // loading creates nothing
}

TEST_F(RecordsFileTest, LoadsEachKindOfFile) {
    const TRecordsTable pattern = PatternTable();
    const std::vector<std::uint8_t> valid = BuildFile(pattern);
    auto prefix = [&](std::size_t n) {
        return std::vector<std::uint8_t>(valid.begin(), valid.begin() + static_cast<long>(n));
    };
    std::vector<std::uint8_t> appended = valid;
    appended.insert(appended.end(), 300, 0x5A);

    // A file of 32 + 480 bytes whose checksum covers the novice table followed by zero bytes.
    TRecordsTable noviceOnly{};
    std::copy_n(pattern.begin(), 480, noviceOnly.begin());
    std::vector<std::uint8_t> partial = BuildFile(noviceOnly);
    partial.resize(kHeaderSize + 480);

    std::vector<std::uint8_t> damaged = valid;
    damaged[kHeaderSize + 700] ^= 0x10;
    // A file whose header is all zero: the checksum of a table of zero bytes, cut short.
    const std::vector<std::uint8_t> zeroHeader(kHeaderSize, 0);

    enum class Expect { Empty, Pattern, NoviceOnly };
    // FileTable: what the load takes for the file's own table, which a later record compares
    // with the file then on disk; only a whole file with a matching checksum gives one.
    enum class Whole { No, Zero, Pattern };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        Expect expect;
        Whole whole;
    };
    const std::vector<Case> cases = {
        {"1472 zero bytes", std::vector<std::uint8_t>(kFileSize, 0), Expect::Empty, Whole::Zero},
        {"valid", valid, Expect::Pattern, Whole::Pattern},
        {"bytes appended", appended, Expect::Pattern, Whole::Pattern},
        {"one table byte changed", damaged, Expect::Empty, Whole::No},
        {"empty file", {}, Expect::Empty, Whole::No},
        {"1 byte", prefix(1), Expect::Empty, Whole::No},
        {"29 bytes", prefix(29), Expect::Empty, Whole::No},
        {"30 bytes, checksum complete", prefix(30), Expect::Empty, Whole::No},
        {"31 bytes", prefix(31), Expect::Empty, Whole::No},
        {"header only", prefix(32), Expect::Empty, Whole::No},
        {"zero header only", zeroHeader, Expect::Empty, Whole::No},
        {"33 bytes", prefix(33), Expect::Empty, Whole::No},
        {"five entries", prefix(kHeaderSize + 5 * kEntrySize), Expect::Empty, Whole::No},
        {"1471 bytes", prefix(kFileSize - 1), Expect::Empty, Whole::No},
        {"short, checksum of the part read", partial, Expect::NoviceOnly, Whole::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Records loaded = LoadFrom(c.file);
        EXPECT_TRUE(loaded.RecordsLoaded);
        const std::optional<TRecordsTable> whole = c.whole == Whole::No ? std::nullopt
                                                   : c.whole == Whole::Zero
                                                       ? std::optional(TRecordsTable{})
                                                       : std::optional(pattern);
        EXPECT_EQ(loaded.FileTable.has_value(), whole.has_value());
        EXPECT_TRUE(loaded.FileTable == whole) << "FileTable holds another table";
        EXPECT_TRUE(ReadWholeTable(records.FileName) == loaded.FileTable)
            << "read otherwise when whole";
        switch (c.expect) {
            case Expect::Empty:
                EXPECT_TRUE(AllEmpty(loaded.RecordsTable));
                break;
            case Expect::Pattern:
                EXPECT_EQ(AsVector(loaded.RecordsTable), AsVector(pattern));
                break;
            case Expect::NoviceOnly:
                EXPECT_EQ(AsVector(loaded.RecordsTable), AsVector(noviceOnly));
                EXPECT_FALSE(ReadRecordRow(loaded.RecordsTable, 1, 10).Empty);
                break;
        }
    }
}

TEST_F(RecordsFileTest, AnySingleChangedTableByteEmptiesEveryTable) {
    const std::vector<std::uint8_t> valid = BuildFile(PatternTable());
    // One damaged file on disk, through the whole load; the sweep over every byte goes straight
    // to the part of the load that looks at the content.
    std::vector<std::uint8_t> damaged = valid;
    // Byte 700 of the tables is byte 28 of the fifth entry of the second table, inside its name.
    // Damage in one name must still empty all three tables.
    damaged[kHeaderSize + 700] ^= 0x10;
    EXPECT_TRUE(AllEmpty(LoadFrom(damaged).RecordsTable));

    for (std::size_t offset = 0; offset < kTableSize; ++offset) {
        std::vector<std::uint8_t> file = valid;
        // The value mixed in runs from 1 to 255 and is not 0, so the byte really changes at each
        // offset. A 16-bit CRC detects any change confined to one byte.
        file[kHeaderSize + offset] ^= static_cast<std::uint8_t>(1 + offset % 255);
        Records loaded;
        LoadRecordsFromBytes(loaded, file);
        ASSERT_TRUE(AllEmpty(loaded.RecordsTable)) << "table byte " << offset;
        // Only the State bytes are cleared; the rest of what was read stays in memory.
        for (std::size_t i = 0; i < kTableSize; ++i) {
            if (i % kEntrySize != 0) {
                ASSERT_EQ(loaded.RecordsTable[i], file[kHeaderSize + i]) << "table byte " << offset;
            }
        }
    }
}

// Version and system fields are written for information only, so a file from another system or
// version still loads. Of the 32 header bytes only 28 and 29, the checksum, decide.
TEST_F(RecordsFileTest, HeaderBytesOtherThanTheChecksumAreNotRead) {
    const TRecordsTable pattern = PatternTable();
    const std::vector<std::uint8_t> valid = BuildFile(pattern);
    for (std::size_t offset = 0; offset < kHeaderSize; ++offset) {
        std::vector<std::uint8_t> file = valid;
        file[offset] ^= 0xFF;
        const Records loaded = LoadFrom(file);
        if (offset == 28 || offset == 29) {
            EXPECT_TRUE(AllEmpty(loaded.RecordsTable)) << "header byte " << offset;
        } else {
            EXPECT_EQ(AsVector(loaded.RecordsTable), AsVector(pattern)) << "header byte " << offset;
        }
    }
}

TEST_F(RecordsFileTest, LoadedEntriesReadAsStored) {
    TRecordsTable table{};
    test::PutEntry(table, 1, 1, 2, 12, "\xC8\xE2\xE0\xED");  // "Иван" in Windows-1251
    test::PutEntry(table, 1, 2, 3, 20, "ABCDEFGHIJKLMNOPQRST");
    // The length is changed before BuildFile runs, so the checksum matches and the false length
    // reaches ReadRecordRow. It has to limit the length to 20, or it would read on into the
    // following entries.
    table[EntryOffset(1, 2) + kNameLengthOffset] = 200;  // more than the 20 bytes a name has
    test::PutEntry(table, 2, 1, 255, 30, "x");
    const Records loaded = LoadFrom(BuildFile(table));

    const RecordRow ivan = ReadRecordRow(loaded.RecordsTable, 1, 1);
    EXPECT_FALSE(ivan.Empty);
    EXPECT_TRUE(ivan.Newest);
    EXPECT_EQ(ivan.Name, "Иван");
    EXPECT_EQ(ivan.Seconds, 12);

    const RecordRow longName = ReadRecordRow(loaded.RecordsTable, 1, 2);
    EXPECT_FALSE(longName.Empty);
    EXPECT_FALSE(longName.Newest);  // State 3
    EXPECT_EQ(longName.Name, "ABCDEFGHIJKLMNOPQRST");

    const RecordRow odd = ReadRecordRow(loaded.RecordsTable, 2, 1);
    EXPECT_FALSE(odd.Empty);
    EXPECT_FALSE(odd.Newest);  // State 255
    EXPECT_TRUE(ReadRecordRow(loaded.RecordsTable, 1, 3).Empty);
}

TEST_F(RecordsFileTest, ReadOnlyFileLoadsItsRecords) {
    const TRecordsTable pattern = PatternTable();
    WriteBytes(records.FileName, BuildFile(pattern));
    ASSERT_EQ(chmod(records.FileName.c_str(), 0444), 0);
    // The directory must let other users pass through, or the ordinary user could not reach the
    // file and the load would fail for the wrong reason.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    // The superuser may open any file for writing, so the load runs as an ordinary user when
    // the test runs as the superuser.
    const int status = test::RunInChild([&] {
        if (!test::BecomeOrdinaryUser()) {
            return 2;
        }
        Records loaded;
        loaded.FileName = records.FileName;
        LoadRecords(loaded);
        return loaded.RecordsTable == pattern ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, which would hang
// the game at its first look at the records.
TEST_F(RecordsFileTest, LoadingAFifoGivesEmptyTablesWithoutWaiting) {
    ASSERT_EQ(mkfifo(records.FileName.c_str(), 0644), 0);
    // A load that waits for a writer is ended by the alarm.
    auto loadInChild = [&] {
        return test::RunInChild([&] {
            alarm(5);
            Records loaded;
            loaded.FileName = records.FileName;
            LoadRecords(loaded);
            return loaded.RecordsLoaded && AllEmpty(loaded.RecordsTable) ? 0 : 1;
        });
    };
    EXPECT_EQ(loadInChild(), 0) << "no writer";

    // Valid records waiting in the FIFO are not taken either: it is no records file.
    const int writer = open(records.FileName.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::vector<std::uint8_t> valid = BuildFile(PatternTable());
    // The 1472 bytes fit into the pipe's buffer, so the write completes although nobody reads.
    EXPECT_EQ(write(writer, valid.data(), valid.size()), static_cast<ssize_t>(valid.size()));
    EXPECT_EQ(loadInChild(), 0) << "records waiting";
    close(writer);
}

TEST_F(RecordsFileTest, SaveWritesHeaderAndTableByteForByteAndLoadsBack) {
    records.RecordsTable = PatternTable();
    // Most fields have bytes that differ from one another, so a swapped byte order or a field in
    // the wrong place shows up in the header.
    const SystemInfo system{0x11223344, 6, 1, 0x00010203, 8664, 0x0A0B, 0x0201};
    ASSERT_TRUE(SaveRecords(records, system));

    const std::vector<std::uint8_t> file = ReadBytes(records.FileName);
    ASSERT_EQ(file.size(), kFileSize);
    const std::uint16_t crc = test::ReferenceCrc(records.RecordsTable.data(), kTableSize);
    // Numbers are stored low byte first: the processor type 8664 is 0x21D8 and appears as D8 21.
    // The last two bytes after the checksum are filler.
    const std::vector<std::uint8_t> header = {1,
                                              51,
                                              0,
                                              0,  // version 1.51, filler
                                              0x44,
                                              0x33,
                                              0x22,
                                              0x11,
                                              6,
                                              0,
                                              0,
                                              0,
                                              1,
                                              0,
                                              0,
                                              0,  // platform, major, minor
                                              0x03,
                                              0x02,
                                              0x01,
                                              0x00,
                                              0xD8,
                                              0x21,
                                              0,
                                              0,  // build, processor type 8664
                                              0x0B,
                                              0x0A,
                                              0x01,
                                              0x02,  // level, revision
                                              static_cast<std::uint8_t>(crc & 0xFF),
                                              static_cast<std::uint8_t>(crc >> 8),
                                              0,
                                              0};
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + kHeaderSize), header);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + kHeaderSize, file.end()),
              AsVector(records.RecordsTable));
    // The folder holds just the records file afterwards, so no temporary file stays behind after a
    // successful save.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Hiscore.dat"});

    Records loaded;
    loaded.FileName = records.FileName;
    LoadRecords(loaded);
    EXPECT_EQ(AsVector(loaded.RecordsTable), AsVector(records.RecordsTable));
}

TEST_F(RecordsFileTest, SaveKeepsTheOldModeOrCreates0644) {
    const test::ScopedUmask mask(022);
    ASSERT_TRUE(SaveRecords(records, SystemInfo{}));
    struct stat st = {};
    ASSERT_EQ(stat(records.FileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    ASSERT_EQ(chmod(records.FileName.c_str(), 0600), 0);
    ASSERT_TRUE(SaveRecords(records, SystemInfo{}));
    ASSERT_EQ(stat(records.FileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(RecordsFileTest, SaveThatFailsWhileWritingLeavesTheOldFileWhole) {
    const std::vector<std::uint8_t> old = BuildFile(PatternTable());
    WriteBytes(records.FileName, old);
    // Makes the tables in memory differ from the file, so a save that did reach the old file would
    // be visible.
    records.RecordsTable[100] = 0x42;
    const TRecordsTable inMemory = records.RecordsTable;
    // The child may not make files longer than 1000 bytes, so the write of the new file stops
    // partway with EFBIG instead of a signal.
    const int status = test::RunInChild([&] {
        // 1000 bytes lie inside the tables, past the 32-byte header: the write begins well and
        // then fails. Falling back to writing in place after such a failure would destroy the old
        // file, so that way is reserved for a folder that takes no new files.
        const rlimit limit{1000, 1000};
        if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 2;
        }
        const bool saved = SaveRecords(records, SystemInfo{});
        if (saved) {
            return 1;
        }
        // A failed save must also leave the tables in memory as they were, so the records can
        // still be shown or saved later. Codes 1 and 3 tell a false success from changed tables.
        return records.RecordsTable == inMemory ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(records.FileName), old);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Hiscore.dat"});  // no leftover
}

TEST_F(RecordsFileTest, SaveLeavesAFileWithoutWritePermissionAlone) {
    const std::vector<std::uint8_t> old = BuildFile(PatternTable());
    WriteBytes(records.FileName, old);
    ASSERT_EQ(chmod(records.FileName.c_str(), 0444), 0);
    records.RecordsTable[100] = 0x42;

    EXPECT_FALSE(SaveRecords(records, SystemInfo{}));
    EXPECT_EQ(ReadBytes(records.FileName), old);
    struct stat st = {};
    ASSERT_EQ(stat(records.FileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Hiscore.dat"});

    if (getuid() == 0) {
        // Another user's file that only its owner may write, in a directory anyone may write:
        // an ordinary user could rename over it, but must not.
        ASSERT_EQ(chmod(records.FileName.c_str(), 0644), 0);
        ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
        const int status = test::RunInChild([&] {
            if (!test::BecomeOrdinaryUser()) {
                return 2;
            }
            return SaveRecords(records, SystemInfo{}) ? 1 : 0;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ReadBytes(records.FileName), old);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"Hiscore.dat"});
    }
}

TEST_F(RecordsFileTest, SaveThroughASymbolicLinkReplacesTheFileItPointsTo) {
    const std::filesystem::path data = dir.Path() / "data";
    ASSERT_TRUE(std::filesystem::create_directory(data));
    WriteBytes(data / "best.dat", BuildFile(TRecordsTable{}));
    // The target is relative and counts from the folder of the link, not from the current folder,
    // so the save has to resolve it that way.
    std::filesystem::create_symlink("data/best.dat", records.FileName);
    records.RecordsTable = PatternTable();

    ASSERT_TRUE(SaveRecords(records, SystemInfo{}));
    // Renaming over the link's own name would turn it into a plain file and leave data/best.dat
    // with the old records. The new content must go to the resolved name.
    EXPECT_TRUE(std::filesystem::is_symlink(records.FileName));
    EXPECT_EQ(std::filesystem::read_symlink(records.FileName), "data/best.dat");
    const auto expected = MakeRecordsFile(records.RecordsTable, SystemInfo{});
    EXPECT_EQ(ReadBytes(data / "best.dat"),
              std::vector<std::uint8_t>(expected.begin(), expected.end()));
    // Looks in the folder of the target for leftovers of the save.
    EXPECT_EQ(test::TempDir::NamesIn(data), std::vector<std::string>{"best.dat"});
}

TEST_F(RecordsFileTest, SaveKeepsTheOldOwnerAndGroup) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only the superuser may give a file to another user";
    }
    WriteBytes(records.FileName, BuildFile(TRecordsTable{}));
    ASSERT_EQ(chown(records.FileName.c_str(), test::kNobody, test::kNobody), 0);
    ASSERT_TRUE(SaveRecords(records, SystemInfo{}));
    struct stat st = {};
    ASSERT_EQ(stat(records.FileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, test::kNobody);
    EXPECT_EQ(st.st_gid, test::kNobody);
}

TEST_F(RecordsFileTest, SaveInADirectoryWithoutWritePermissionWritesTheFileInPlace) {
    // A writable file, longer than a records file, in a directory no one may add files to.
    std::vector<std::uint8_t> old = BuildFile(TRecordsTable{});
    // The old file has 1772 bytes. Writing 1472 over it in place must also shorten it, or the 300
    // old bytes would remain at the end.
    old.insert(old.end(), 300, 0x5A);
    WriteBytes(records.FileName, old);
    ASSERT_EQ(chmod(records.FileName.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
    records.RecordsTable = PatternTable();

    // The superuser is not held back by the folder's mode, so the save runs as an ordinary user to
    // reach the path where no temporary file can be created.
    const int status = test::RunInChild([&] {
        if (!test::BecomeOrdinaryUser()) {
            return 2;
        }
        return SaveRecords(records, SystemInfo{}) ? 0 : 1;
    });
    // Gives the folder its write permission back before the checks, so the cleanup of the
    // temporary directory can remove the file.
    chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(status, 0);
    const auto expected = MakeRecordsFile(records.RecordsTable, SystemInfo{});
    EXPECT_EQ(ReadBytes(records.FileName),
              std::vector<std::uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Hiscore.dat"});
}

// The superuser may add files to any folder but one with the immutable attribute, where the
// refusal is EPERM: the file is written in place there too.
TEST_F(RecordsFileTest, SaveInAnImmutableFolderWritesTheFileInPlace) {
    std::vector<std::uint8_t> old = BuildFile(TRecordsTable{});
    old.insert(old.end(), 300, 0x5A);
    WriteBytes(records.FileName, old);
    records.RecordsTable = PatternTable();
    bool saved = false;
    {
        const test::ScopedImmutableFolder closed(dir.Path());
        if (!closed.Set()) {
            GTEST_SKIP() << "no immutable attribute here for this user";
        }
        std::string why = "untouched";
        saved = SaveRecords(records, SystemInfo{}, &why);
        EXPECT_EQ(why, "untouched") << "a save that went through told why";
    }
    EXPECT_TRUE(saved);
    const auto expected = MakeRecordsFile(records.RecordsTable, SystemInfo{});
    EXPECT_EQ(ReadBytes(records.FileName),
              std::vector<std::uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Hiscore.dat"});
}

// Where a save can only write the file in place, a write that stops partway can't keep the old
// records: the save fails and says why, and the next start finds a damaged file, so no records.
TEST_F(RecordsFileTest, AnInPlaceSaveThatStopsPartwayFailsAndLeavesADamagedFile) {
    WriteBytes(records.FileName, BuildFile(PatternTable()));
    records.RecordsTable = PatternTable();
    records.RecordsTable[EntryOffset(3, 10) + kSecondsOffset] ^= 0x01;  // past the 1000th byte
    // The folder takes no new file: by its mode for an ordinary user, by the immutable attribute
    // for the superuser, whom no mode stops.
    std::optional<test::ScopedImmutableFolder> immutable;
    if (geteuid() == 0) {
        immutable.emplace(dir.Path());
        if (!immutable->Set()) {
            GTEST_SKIP() << "no immutable attribute here";
        }
    } else {
        ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
    }
    // The child may not make files longer than 1000 bytes: the write stops with EFBIG.
    const int status = test::RunInChild([&] {
        const rlimit limit{1000, 1000};
        if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 2;
        }
        std::string why;
        if (SaveRecords(records, SystemInfo{}, &why)) {
            return 1;
        }
        return why == ErrorWords(EFBIG) ? 0 : 3;
    });
    immutable.reset();
    chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(status, 0) << "1 saved, 2 no limit, 3 told otherwise";
    Records next;
    next.FileName = records.FileName;
    LoadRecords(next);
    EXPECT_TRUE(AllEmpty(next.RecordsTable));
    EXPECT_FALSE(next.FileTable.has_value());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Hiscore.dat"});
}

// New files that saves left behind are removed once their process is gone. The save in progress
// of another copy that still runs stays, and so does every file of another name.
TEST_F(RecordsFileTest, SaveRemovesOnlyTheNewFilesOfSavesWhoseProcessIsGone) {
    const pid_t gone = fork();  // ended and reaped: its number names no process for now
    if (gone == 0) {
        _exit(0);
    }
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    const pid_t running = fork();  // runs until the pipe closes
    if (running == 0) {
        close(release[1]);
        char c;
        _exit(static_cast<int>(read(release[0], &c, 1)));
    }
    close(release[0]);
    ASSERT_GT(running, 0);

    const std::string g = std::to_string(gone);
    const std::string r = std::to_string(running);
    const std::vector<std::string> removed = {"Hiscore.dat." + g + ".0.tmp",
                                              "Hiscore.dat." + g + ".17.tmp"};
    const std::vector<std::string> kept = {
        "Hiscore.dat." + r + ".0.tmp",  "Hiscore.dat." + g + ".tmp",
        "Hiscore.dat." + g + ".x.tmp",  "Hiscore.dat." + g + ".0.old.tmp",
        "Hiscore.dat." + g + ".0.tmp~", "Hiscore.dat.old.tmp",
        "Other.dat." + g + ".0.tmp",
    };
    for (const auto& names : {removed, kept}) {
        for (const std::string& name : names) {
            WriteBytes(dir.Path() / name, {1, 2, 3});
        }
    }
    const bool saved = SaveRecords(records, SystemInfo{});
    close(release[1]);
    waitpid(running, nullptr, 0);
    EXPECT_TRUE(saved);
    std::vector<std::string> expected = kept;
    expected.push_back("Hiscore.dat");
    std::vector<std::string> names = dir.Names();
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// Process numbers come round again: a new file left by a save of an earlier process that had
// this one's number does not stop the save.
TEST_F(RecordsFileTest, SaveGoesPastANewFileLeftUnderThisProcesssNumber) {
    WriteBytes(records.FileName.native() + "." + std::to_string(getpid()) + ".0.tmp", {1, 2, 3});
    records.RecordsTable = PatternTable();
    std::string why;
    EXPECT_TRUE(SaveRecords(records, SystemInfo{}, &why)) << why;
    const auto expected = MakeRecordsFile(records.RecordsTable, SystemInfo{});
    EXPECT_EQ(ReadBytes(records.FileName),
              std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

// The new file is written whole and can't take the place of a folder: the rename fails, and the
// player is told why.
TEST_F(RecordsFileTest, SaveOverADirectoryFailsAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(std::filesystem::create_directory(records.FileName));
    std::string why;
    EXPECT_FALSE(SaveRecords(records, SystemInfo{}, &why));
    EXPECT_EQ(why, ErrorWords(EISDIR));
    EXPECT_TRUE(std::filesystem::is_directory(records.FileName));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Hiscore.dat"});
}

// Saving does not create missing folders. It returns false and leaves the parent folder as it was.
TEST_F(RecordsFileTest, SaveIntoAMissingDirectoryFailsQuietly) {
    records.FileName = dir.Path() / "missing" / "Hiscore.dat";
    EXPECT_FALSE(SaveRecords(records, SystemInfo{}));
    EXPECT_TRUE(dir.Names().empty());
}

// The name a message gives the file, also once the current folder is gone; it never throws.
TEST_F(RecordsFileTest, TheFileIsShownByItsFullNameEvenInARemovedFolder) {
    // The current folder belongs to the whole process, so it is kept here and put back at the end;
    // later tests would otherwise run in a folder that no longer exists.
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path folder = dir.Path() / "game";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::filesystem::current_path(folder);
    // The folder sub does not exist, so "./sub/.." has to be resolved from the text of the name
    // and not by looking at the disk. An absolute name is tidied but does not get the current
    // folder in front.
    const struct {
        const char* file;
        std::filesystem::path shown;
    } cases[] = {
        {"Hiscore.dat", folder / "Hiscore.dat"},
        {"./sub/../Hiscore.dat", folder / "Hiscore.dat"},
        {"/elsewhere/./Hiscore.dat", "/elsewhere/Hiscore.dat"},
    };
    // The order matters: the first pass needs the folder, the second removes it and expects the
    // same names. Linux allows removing an empty folder that is still current, after which asking
    // for the current path fails.
    for (bool removed : {false, true}) {
        if (removed) {
            ASSERT_TRUE(std::filesystem::remove(folder));
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.file << (removed ? " in a removed folder" : ""));
            EXPECT_EQ(ShownFileName(c.file), c.shown);
        }
    }
    std::filesystem::current_path(before);
}

TEST(SystemInfoTest, BuildsTheHeaderFieldsFromWhatLinuxReports) {
    // The text holds two traps: "model name" begins like "model", and the second processor has
    // family 99. The fields must match by their full name and come from the first processor.
    const char* cpuinfo =
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
        "model name\t: Some CPU\nstepping\t: 10\n\nprocessor\t: 1\ncpu family\t: 99\n";
    const SystemInfo x86 = MakeSystemInfo("6.1.0-13-amd64", "x86_64", cpuinfo);
    EXPECT_EQ(x86.OsPlatformId, kLinuxPlatformId);
    EXPECT_EQ(x86.OsMajorVersion, 6u);
    EXPECT_EQ(x86.OsMinorVersion, 1u);
    EXPECT_EQ(x86.OsBuildNumber, 0u);
    EXPECT_EQ(x86.CpuType, 8664u);
    EXPECT_EQ(x86.CpuLevel, 6);
    // Model and stepping share one 16-bit value, the model in the high byte: 158 and 10 give
    // 0x9E0A.
    EXPECT_EQ(x86.CpuRevision, (158 << 8) | 10);

    // A release of two numbers has no build number, and this cpuinfo has no family, model or
    // stepping lines. Missing parts become 0 and are not an error.
    const SystemInfo arm = MakeSystemInfo("5.15", "aarch64", "processor\t: 0\nBogoMIPS\t: 48.00\n");
    EXPECT_EQ(arm.OsMajorVersion, 5u);
    EXPECT_EQ(arm.OsMinorVersion, 15u);
    EXPECT_EQ(arm.OsBuildNumber, 0u);
    EXPECT_EQ(arm.CpuType, 0u);
    EXPECT_EQ(arm.CpuLevel, 0);
    EXPECT_EQ(arm.CpuRevision, 0);

    // Even an empty release and an empty cpuinfo give a usable result, since the type depends on
    // the machine name alone.
    const SystemInfo unknown = MakeSystemInfo("", "i686", "");
    EXPECT_EQ(unknown.OsMajorVersion, 0u);
    EXPECT_EQ(unknown.CpuType, 586u);
}

}  // namespace
}  // namespace kelvaro
