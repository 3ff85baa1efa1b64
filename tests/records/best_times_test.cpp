// Tests of the best-times logic: which rank a time takes, loading before ranking, the insertion,
// the first record and the local date of an entry.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "best_times.h"
#include "test_support.h"

namespace kelvaro {
namespace {

using test::PutEntry;

// Fills ranks 1.. of the table of mode with these times (all State 1); nullopt leaves a rank empty.
TRecordsTable TableWith(int mode, const std::vector<std::optional<int>>& times) {
    // Value initialisation zeroes the State byte of each entry, and State 0 marks an empty rank.
    // Ranks past the end of times, and the other two tables, therefore stay empty without further
    // work.
    TRecordsTable table{};
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (times[i]) {
            PutEntry(table, mode, static_cast<int>(i) + 1, 1, *times[i]);
        }
    }
    return table;
}

// The pointer reaches into the caller's table and shows whatever it holds at the moment of
// reading. To compare an entry with its earlier content, take it from a copy of the table, as the
// insertion test does with before.
const std::uint8_t* Entry(const TRecordsTable& table, int mode, int rank) {
    return &table[EntryOffset(mode, rank)];
}

// Copies the whole 48-byte entry, bytes outside the named fields included, so a comparison also
// notices changes that ReadRecordRow would not show.
std::vector<std::uint8_t> EntryBytes(const TRecordsTable& table, int mode, int rank) {
    const std::uint8_t* e = Entry(table, mode, rank);
    return {e, e + kEntrySize};
}

// A result of 0 means that the time earns no place. Otherwise the rank is the first one that is
// empty or holds a strictly greater time, so an older record keeps its place against an equal one.
TEST(NewRecordRankTest, FindsTheFirstEmptyOrSlowerRank) {
    const std::vector<std::optional<int>> full = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    struct Case {
        const char* name;
        TRecordsTable table;
        std::int32_t mode;
        std::int32_t secs;
        int rank;
    };
    // With the times 10, 20, 20, 20, 30 a new 20 passes the three equal ones and stops at 30,
    // which is rank 5. In the signed case a stored -5 read as unsigned would look huge and give
    // rank 1; read as signed it is faster than 0, and the answer is rank 2.
    const std::vector<Case> cases = {
        {"empty table", TRecordsTable{}, 1, 500, 1},
        {"custom field has no table", TRecordsTable{}, 0, 1, 0},
        {"no such difficulty", TRecordsTable{}, 4, 1, 0},
        {"negative difficulty", TRecordsTable{}, -1, 1, 0},
        {"equal times go below all of them", TableWith(2, {10, 20, 20, 20, 30}), 2, 20, 5},
        {"equal to rank 10 of a full table", TableWith(3, full), 3, 100, 0},
        {"slower than a full table", TableWith(3, full), 3, 5000, 0},
        {"just beats rank 10", TableWith(3, full), 3, 99, 10},
        {"beats rank 3 not rank 2", TableWith(1, full), 1, 25, 3},
        {"an empty rank in the middle", TableWith(1, {10, 20, 30, std::nullopt, 50}), 1, 45, 4},
        {"another difficulty's table is not looked at", TableWith(1, full), 2, 5000, 1},
        {"uncapped time against a capped one",
         TableWith(1, {10, 20, 30, 40, 50, 60, 70, 80, 90, kMaxRecordSeconds}), 1, 100000, 0},
        {"uncapped time against a longer stored one",
         TableWith(1, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100001}), 1, 100000, 10},
        {"stored time compared signed", TableWith(1, {-5, 20}), 1, 0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NewRecordRank(c.table, c.mode, c.secs), c.rank) << c.name;
    }
}

// The new time equals the stored 10, so it gets rank 2 only if rank 1 counts as filled; a State
// taken for empty would give rank 1. State 2 alone also means newest.
TEST(NewRecordRankTest, AnyNonZeroStateCountsAsFilled) {
    for (int state = 1; state <= 255; ++state) {
        TRecordsTable table{};
        PutEntry(table, 1, 1, static_cast<std::uint8_t>(state), 10);
        EXPECT_EQ(NewRecordRank(table, 1, 10), 2) << "State " << state;
        const RecordRow row = ReadRecordRow(table, 1, 1);
        EXPECT_FALSE(row.Empty) << "State " << state;
        EXPECT_EQ(row.Newest, state == 2) << "State " << state;
    }
}

TEST(InsertRecordTest, BeatingRank3ShiftsTheLowerRanksAndMovesTheNewestMark) {
    // The pattern puts data into the bytes between the fields too, so an insertion that moved only
    // the known fields would be caught.
    TRecordsTable table = test::PatternTable();  // all bytes set, rank 1 of each table newest
    for (int rank = 1; rank <= kRanks; ++rank) {
        // The times become 10 to 100, rank 6 carries the newest mark, and each name is as long as
        // its rank number. Entries thus differ in time and name length, and a shift by the wrong
        // distance cannot go unnoticed.
        PutEntry(table, 2, rank, rank == 6 ? 2 : 1, rank * 10, std::string(rank, 'a'));
    }
    table[EntryOffset(2, 8)] = 7;  // an odd State travels along unchanged
    const TRecordsTable before = table;
    // The third word is the day of the week, before the day of the month: 4 stands for Thursday
    // and 29 for the day in February.
    const SystemTime date{2024, 2, 4, 29, 13, 45, 7, 250};

    // 25 lies between the 20 of rank 2 and the 30 of rank 3. InsertRecord takes the rank as given,
    // so the checks below make sense only if this holds.
    ASSERT_EQ(NewRecordRank(table, 2, 25), 3);
    InsertRecord(table, 2, 3, 25, date, "\xC8\xE2\xE0\xED");

    // The old ranks 3..9 are now 4..10, whole entries, with only the newest mark changed.
    for (int rank = 4; rank <= kRanks; ++rank) {
        // Rank 4 must now equal the old rank 3, and so on down to rank 10, which takes the old
        // rank 9. The old rank 10 with its time of 100 drops out of the table.
        std::vector<std::uint8_t> expected = EntryBytes(before, 2, rank - 1);
        if (expected[0] == 2) {
            expected[0] = 1;
        }
        EXPECT_EQ(EntryBytes(table, 2, rank), expected) << "rank " << rank;
    }
    EXPECT_EQ(Entry(table, 2, 7)[0], 1);  // the previous newest, moved from 6
    EXPECT_EQ(Entry(table, 2, 9)[0], 7);
    EXPECT_EQ(EntryBytes(table, 2, 1), EntryBytes(before, 2, 1));
    EXPECT_EQ(EntryBytes(table, 2, 2), EntryBytes(before, 2, 2));

    // The new entry: its fields written, the slot's other bytes as rank 3 held them.
    const std::uint8_t* e = Entry(table, 2, 3);
    const std::uint8_t* old = Entry(before, 2, 3);
    EXPECT_EQ(e[0], 2);
    EXPECT_EQ(e[1], old[1]);
    // Eight 16-bit words, low byte first: the year 2024 is 0x07E8 and is stored as E8 07.
    const std::vector<std::uint8_t> dateBytes = {0xE8, 0x07, 2,  0, 4, 0, 29,  0,
                                                 13,   0,    45, 0, 7, 0, 250, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(e + 2, e + 18), dateBytes);
    EXPECT_EQ(e[18], old[18]);
    EXPECT_EQ(e[19], old[19]);
    EXPECT_EQ(std::vector<std::uint8_t>(e + 20, e + 24), (std::vector<std::uint8_t>{25, 0, 0, 0}));
    // The length counts Windows-1251 bytes, one for each of the four letters. The name bytes after
    // them are not cleared, so readers must rely on this length and not look for a terminator.
    EXPECT_EQ(e[24], 4);
    EXPECT_EQ(std::vector<std::uint8_t>(e + 25, e + 29),
              (std::vector<std::uint8_t>{0xC8, 0xE2, 0xE0, 0xED}));
    EXPECT_EQ(std::vector<std::uint8_t>(e + 29, e + 48),
              std::vector<std::uint8_t>(old + 29, old + 48));

    // The other difficulties' tables keep every byte, their newest marks included.
    for (int mode : {1, 3}) {
        for (int rank = 1; rank <= kRanks; ++rank) {
            EXPECT_EQ(EntryBytes(table, mode, rank), EntryBytes(before, mode, rank));
        }
    }
    const RecordRow row = ReadRecordRow(table, 2, 3);
    EXPECT_EQ(row.Name, "Иван");
    EXPECT_TRUE(row.Newest);
    EXPECT_EQ(row.Seconds, 25);
}

TEST(InsertRecordTest, EveryNewestMarkOfTheTableTurnsPlain) {
    // A file whose checksum matches may hold more than one newest entry in a table.
    TRecordsTable stored = TableWith(1, {10, 20, 30, 40, 50});
    // Ranks 2 and 5 are written again with State 2. One lies above the insertion point and stays
    // in place, the other lies below it and moves, so both paths through the insertion have to
    // remove the mark.
    PutEntry(stored, 1, 2, 2, 20);
    PutEntry(stored, 1, 5, 2, 50);
    Records records;
    LoadRecordsFromBytes(records, test::BuildFile(stored));
    // Loading keeps both marks as stored. Without this check the test could pass merely because
    // the load had already cleaned them up.
    ASSERT_TRUE(ReadRecordRow(records.RecordsTable, 1, 2).Newest);
    ASSERT_TRUE(ReadRecordRow(records.RecordsTable, 1, 5).Newest);

    InsertRecord(records.RecordsTable, 1, 3, 25, SystemTime{}, "new");
    for (int rank = 1; rank <= kRanks; ++rank) {
        EXPECT_EQ(ReadRecordRow(records.RecordsTable, 1, rank).Newest, rank == 3)
            << "rank " << rank;
    }
    // The old marks must become 1 and not 0, since 0 would turn the entries into empty ranks and
    // lose the records.
    EXPECT_EQ(Entry(records.RecordsTable, 1, 2)[0], 1);
    EXPECT_EQ(Entry(records.RecordsTable, 1, 6)[0], 1);  // moved down from rank 5
}

// Nothing lies below rank 10, so there is no entry to shift and ranks 1 to 9 must keep each byte.
TEST(InsertRecordTest, Rank10OverwritesTheLastEntryOnly) {
    TRecordsTable table = test::PatternTable();
    for (int rank = 1; rank <= kRanks; ++rank) {
        PutEntry(table, 1, rank, 1, rank * 10, "abcdefghij");
    }
    const TRecordsTable before = table;
    InsertRecord(table, 1, 10, 95, SystemTime{}, "xy");
    for (int rank = 1; rank <= 9; ++rank) {
        EXPECT_EQ(EntryBytes(table, 1, rank), EntryBytes(before, 1, rank)) << "rank " << rank;
    }
    const RecordRow row = ReadRecordRow(table, 1, 10);
    EXPECT_EQ(row.Name, "xy");
    EXPECT_EQ(row.Seconds, 95);
    EXPECT_TRUE(row.Newest);
    // Name bytes past the new name keep the old name's letters.
    EXPECT_EQ(Entry(table, 1, 10)[25 + 2], 'c');
}

TEST(InsertRecordTest, TheStoredTimeIsCappedAfterQualifying) {
    // RecordSeconds only converts and does not cap, so ranking works with the real time. The cap
    // is applied when InsertRecord stores it.
    EXPECT_EQ(RecordSeconds(1000009), 100000);  // tenths of a second, remainder dropped
    TRecordsTable table{};
    const std::int32_t secs = RecordSeconds(1234567);
    ASSERT_EQ(NewRecordRank(table, 3, secs), 1);
    InsertRecord(table, 3, 1, secs, SystemTime{}, "");
    EXPECT_EQ(ReadRecordRow(table, 3, 1).Seconds, kMaxRecordSeconds);
    // A time exactly at the limit is stored unchanged. This insertion at rank 2 also takes the
    // newest mark from rank 1, although that entry does not move.
    InsertRecord(table, 3, 2, kMaxRecordSeconds, SystemTime{}, "");
    EXPECT_EQ(ReadRecordRow(table, 3, 2).Seconds, kMaxRecordSeconds);
    EXPECT_FALSE(ReadRecordRow(table, 3, 1).Newest);
}

// Mode 0 has no table, and ranks 0 and 11 lie just outside 1 to 10. The whole table is compared,
// so the arguments have to be checked before the newest mark of rank 1 is touched.
TEST(InsertRecordTest, CustomModeAndBadRanksChangeNothing) {
    TRecordsTable table = test::PatternTable();
    const TRecordsTable before = table;
    InsertRecord(table, 0, 1, 5, SystemTime{}, "a");
    InsertRecord(table, 1, 0, 5, SystemTime{}, "a");
    InsertRecord(table, 1, 11, 5, SystemTime{}, "a");
    EXPECT_EQ(table, before);
}

TEST(EnterNewRecordTest, FirstRecordWithoutAFileWritesAMatchingFile) {
    test::TempDir dir;
    Records records;
    records.FileName = dir.Path() / "Hiscore.dat";
    EnsureRecordsLoaded(records);
    ASSERT_TRUE(records.RecordsLoaded);

    // The name must be set before the record is entered, because EnterNewRecord takes no name
    // argument and uses the one kept in records.
    SetPlayerName(records, "Пётр");
    // 427 tenths of a second become 42 whole seconds, the value read back at the end.
    const std::int32_t secs = RecordSeconds(427);
    const EnteredRecord entered =
        EnterNewRecord(records, 2, secs, SystemTime{2025, 1, 3, 17, 9, 30, 0, 5}, SystemInfo{});
    EXPECT_EQ(entered.Rank, 1);
    EXPECT_FALSE(entered.SaveFailed);

    const std::vector<std::uint8_t> file = test::ReadBytes(records.FileName);
    ASSERT_EQ(file.size(), kFileSize);
    // The checksum covers the 1440 table bytes and not the header that holds it. It is stored low
    // byte first at offsets 28 and 29.
    const std::uint16_t crc = test::ReferenceCrc(file.data() + kHeaderSize, kTableSize);
    EXPECT_EQ(file[28], crc & 0xFF);
    EXPECT_EQ(file[29], crc >> 8);

    Records next;  // the next run
    next.FileName = records.FileName;
    EnsureRecordsLoaded(next);
    const RecordRow row = ReadRecordRow(next.RecordsTable, 2, 1);
    EXPECT_FALSE(row.Empty);
    EXPECT_TRUE(row.Newest);
    EXPECT_EQ(row.Name, "Пётр");
    EXPECT_EQ(row.Seconds, 42);
    EXPECT_TRUE(ReadRecordRow(next.RecordsTable, 2, 2).Empty);
    EXPECT_TRUE(ReadRecordRow(next.RecordsTable, 1, 1).Empty);
}

// A missing file still sets RecordsLoaded, and that flag makes the second call return without
// reading. Otherwise a later load could overwrite records entered in memory during the run.
TEST(EnterNewRecordTest, LoadsOnlyOncePerRun) {
    test::TempDir dir;
    Records records;
    records.FileName = dir.Path() / "Hiscore.dat";
    EnsureRecordsLoaded(records);
    TRecordsTable table{};
    PutEntry(table, 1, 1, 1, 5, "z");
    test::WriteBytes(records.FileName, test::BuildFile(table));
    EnsureRecordsLoaded(records);  // the file that appeared later is not read
    EXPECT_TRUE(ReadRecordRow(records.RecordsTable, 1, 1).Empty);
}

TEST(QualifyingRankTest, LoadsTheFileBeforeRankingAndNotForTheCustomField) {
    test::TempDir dir;
    const std::filesystem::path file = dir.Path() / "Hiscore.dat";
    test::WriteBytes(file,
                     test::BuildFile(TableWith(2, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100})));
    struct Case {
        std::int32_t mode;
        std::int32_t gameTime;  // tenths of a second
        int rank;
        bool loaded;
    };
    const std::vector<Case> cases = {
        {2, 259, 3, true},   // 25.9 s counts as 25 and beats 30
        {2, 1009, 0, true},  // 100.9 s counts as 100, equal to rank 10
        {2, 999, 10, true},  // 99 s
        {1, 5000, 1, true},  // the novice table of the file is empty
        {0, 1, 0, false},    // the custom field has no table
    };
    for (const Case& c : cases) {
        // Each case needs its own Records, since a flag left set by an earlier case would hide
        // whether this call loaded the file.
        Records records;  // a fresh run
        records.FileName = file;
        EXPECT_EQ(QualifyingRank(records, c.mode, c.gameTime), c.rank)
            << "mode " << c.mode << ", time " << c.gameTime;
        // For the custom field the answer is 0 whatever the file holds, so the file is not read at
        // all.
        EXPECT_EQ(records.RecordsLoaded, c.loaded) << "mode " << c.mode;
    }
}

TEST(PlayerNameTest, KeepsTheFirst20CharactersInWindows1251) {
    Records records;
    // The limit counts characters after conversion. The first two words and the space after each
    // make exactly 20, so the surname is cut off. Cutting the UTF-8 text at 20 bytes would keep
    // only about half of that.
    SetPlayerName(records, "Александр Сергеевич Пушкин");
    EXPECT_EQ(records.PlayerName.size(), 20u);
    EXPECT_EQ(records.PlayerName.substr(0, 2), "\xC0\xEB");
    SetPlayerName(records, "Ann 日本");
    EXPECT_EQ(records.PlayerName, "Ann ??");
    SetPlayerName(records, "");
    EXPECT_EQ(records.PlayerName, "");
}

// The second zone moves the hour past midnight, which also changes the day, the month and the
// weekday, so a field taken from UTC by mistake would show. In the zone string the sign is
// reversed: JST-9 lies nine hours ahead of UTC.
TEST(LocalSystemTimeTest, GivesTheEightWordsOfTheLocalTime) {
    // 2024-02-29 20:45:07.250 UTC, a Thursday; in Japan (UTC+9) already Friday, 1 March, 05:45.
    const auto moment =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1709239507250));
    struct Case {
        const char* zone;
        SystemTime expected;
    };
    const std::vector<Case> cases = {
        {"UTC", {2024, 2, 4, 29, 20, 45, 7, 250}},
        {"JST-9", {2024, 3, 5, 1, 5, 45, 7, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        SystemTime date;
        {
            // The zone is a process-wide setting, so the guard lives in a block of its own around
            // the one call that needs it.
            const test::ScopedTimeZone zone(c.zone);
            date = LocalSystemTime(moment);
        }
        EXPECT_EQ(date.Year, c.expected.Year);
        EXPECT_EQ(date.Month, c.expected.Month);
        EXPECT_EQ(date.DayOfWeek, c.expected.DayOfWeek);
        EXPECT_EQ(date.Day, c.expected.Day);
        EXPECT_EQ(date.Hour, c.expected.Hour);
        EXPECT_EQ(date.Minute, c.expected.Minute);
        EXPECT_EQ(date.Second, c.expected.Second);
        EXPECT_EQ(date.Milliseconds, c.expected.Milliseconds);
    }
}

}  // namespace
}  // namespace kelvaro
