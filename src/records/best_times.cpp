// The best-ten tables: whether a won game's time enters one, the insertion of a new record and
// the reading of an entry for display.
#include "best_times.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>

#include "cp1251.h"

namespace kelvaro {

// Keeps the best times as fixed-size byte entries, ranked from the shortest time within each mode.
// NewRecordRank finds a place, and InsertRecord shifts the later entries down and fills it.
// EnterNewRecord does both under a lock, after merging what the file now holds, and then saves. A
// record whose save failed waits in Unsaved, to be ranked in again when the file's table is found
// changed. ReadRecordRow decodes one entry for display.
SystemTime LocalSystemTime(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    // Rounding down keeps the milliseconds in 0..999 even before the epoch: -0.3 s becomes second
    // -1 plus 700 ms.
    const auto whole = floor<seconds>(now);
    const std::time_t t = system_clock::to_time_t(whole);
    std::tm local{};
    localtime_r(&t, &local);
    SystemTime date;
    date.Year = static_cast<std::uint16_t>(local.tm_year + 1900);
    date.Month = static_cast<std::uint16_t>(local.tm_mon + 1);
    date.DayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    date.Day = static_cast<std::uint16_t>(local.tm_mday);
    date.Hour = static_cast<std::uint16_t>(local.tm_hour);
    date.Minute = static_cast<std::uint16_t>(local.tm_min);
    date.Second = static_cast<std::uint16_t>(std::min(local.tm_sec, 59));  // no leap second
    date.Milliseconds =
        static_cast<std::uint16_t>(duration_cast<milliseconds>(now - whole).count());
    return date;
}

void EnsureRecordsLoaded(Records& records) {
    if (!records.RecordsLoaded) {
        LoadRecords(records);
    }
}

int NewRecordRank(const TRecordsTable& table, std::int32_t mode, std::int32_t secs) {
    if (!HasRecordsTable(mode)) {
        return 0;
    }
    for (int rank = 1; rank <= kRanks; ++rank) {
        const std::uint8_t* entry = &table[EntryOffset(mode, rank)];
        const auto seconds = static_cast<std::int32_t>(ReadU32(entry + kSecondsOffset));
        // An equal time ranks below the earlier one: 12 against 10, 12, 12, 15 gets rank 4. The
        // first empty entry ends the search, so filled entries must stand together at the top.
        if (entry[kStateOffset] == kEntryEmpty || seconds > secs) {
            return rank;
        }
    }
    return 0;
}

// Judges by the table in memory without rereading the file, so EnterNewRecord may arrive at
// another rank or at none.
int QualifyingRank(Records& records, std::int32_t mode, std::int32_t gameTime) {
    if (!HasRecordsTable(mode)) {
        return 0;
    }
    EnsureRecordsLoaded(records);
    return NewRecordRank(records.RecordsTable, mode, RecordSeconds(gameTime));
}

void SetPlayerName(Records& records, std::string_view utf8) {
    records.PlayerName = Utf8ToCp1251(utf8);
    // Cut after the conversion: the limit counts bytes, and CP1251 has one byte per character, so
    // no letter is split as it could be in UTF-8.
    if (records.PlayerName.size() > kNameCapacity) {
        records.PlayerName.resize(kNameCapacity);
    }
}

void InsertRecord(TRecordsTable& table, std::int32_t mode, int rank, std::int32_t secs,
                  const SystemTime& date, std::string_view name) {
    if (!HasRecordsTable(mode) || rank < 1 || rank > kRanks) {
        return;
    }
    // Runs from the bottom up, so each entry is copied before it is overwritten, and the last one
    // drops out. With ten ranks and rank 8, 9 goes to 10, then 8 to 9.
    for (int from = kRanks - 1; from >= rank; --from) {
        std::copy_n(&table[EntryOffset(mode, from)], kEntrySize,
                    &table[EntryOffset(mode, from + 1)]);
    }
    for (int r = 1; r <= kRanks; ++r) {
        std::uint8_t& state = table[EntryOffset(mode, r) + kStateOffset];
        // The old newest entry may just have been shifted, so all ranks are searched. This keeps a
        // single entry marked as newest.
        if (state == kEntryNewest) {
            state = kEntryFilled;
        }
    }
    std::uint8_t* entry = &table[EntryOffset(mode, rank)];
    entry[kStateOffset] = kEntryNewest;
    const std::uint16_t words[] = {date.Year, date.Month,  date.DayOfWeek, date.Day,
                                   date.Hour, date.Minute, date.Second,    date.Milliseconds};
    for (std::size_t i = 0; i < std::size(words); ++i) {
        WriteU16(entry + kDateOffset + 2 * i, words[i]);
    }
    WriteU32(entry + kSecondsOffset, static_cast<std::uint32_t>(std::min(secs, kMaxRecordSeconds)));
    const std::size_t length = std::min(name.size(), kNameCapacity);
    // Bytes after the name are not cleared, so a reader must stop at this length.
    entry[kNameLengthOffset] = static_cast<std::uint8_t>(length);
    std::copy_n(name.begin(), length, entry + kNameOffset);
}

namespace {

// Ranks a whole entry of secs seconds into the table of mode as the newest, as InsertRecord
// would have put it there.
void InsertEntry(TRecordsTable& table, std::int32_t mode, std::int32_t secs,
                 const std::array<std::uint8_t, kEntrySize>& entry) {
    const int rank = NewRecordRank(table, mode, secs);
    if (rank == 0) {
        return;
    }
    // Called for the shift and for demoting the old newest entry; the blank date and name it
    // writes are replaced by the saved bytes just below.
    InsertRecord(table, mode, rank, secs, SystemTime{}, {});
    std::copy(entry.begin(), entry.end(),
              table.begin() + static_cast<std::ptrdiff_t>(EntryOffset(mode, rank)));
}

// Whether the table of mode holds the entry, State aside: the entry a later record turned from
// newest to plain is still the same one.
bool HoldsEntry(const TRecordsTable& table, std::int32_t mode,
                const std::array<std::uint8_t, kEntrySize>& entry) {
    for (int rank = 1; rank <= kRanks; ++rank) {
        const auto at = table.begin() + static_cast<std::ptrdiff_t>(EntryOffset(mode, rank));
        if (at[kStateOffset] != kEntryEmpty &&
            std::equal(entry.begin() + kStateOffset + 1, entry.end(), at + kStateOffset + 1)) {
            return true;
        }
    }
    return false;
}

}  // namespace

EnteredRecord EnterNewRecord(Records& records, std::int32_t mode, std::int32_t secs,
                             const SystemTime& date, const SystemInfo& system) {
    EnsureRecordsLoaded(records);
    // Held until the function returns, so that the reread, the insertion and the save all fall
    // within its scope.
    const RecordsLock lock(records.FileName, kRecordsLockPatience);
    std::optional<TRecordsTable> onDisk = ReadWholeTable(records.FileName);
    // If the file gives no table, or the one last seen, the table in memory stays: it already
    // contains the unsaved records.
    if (onDisk && onDisk != records.FileTable) {
        records.RecordsTable = *onDisk;
        records.FileTable = std::move(onDisk);
        // Records the file already holds are dropped first; ranking them in again would list them
        // twice.
        std::erase_if(records.Unsaved, [&](const Records::UnsavedRecord& unsaved) {
            return HoldsEntry(records.RecordsTable, unsaved.Mode, unsaved.Entry);
        });
        for (const Records::UnsavedRecord& unsaved : records.Unsaved) {
            InsertEntry(records.RecordsTable, unsaved.Mode, unsaved.Seconds, unsaved.Entry);
        }
    }
    EnteredRecord entered;
    // Ranked afresh, since the merge above may have moved the place or filled the table with
    // better times.
    entered.Rank = NewRecordRank(records.RecordsTable, mode, secs);
    if (entered.Rank == 0) {
        return entered;  // the other copy's records leave no room for it
    }
    InsertRecord(records.RecordsTable, mode, entered.Rank, secs, date, records.PlayerName);
    if (SaveRecords(records, system, &entered.Error)) {
        records.FileTable = records.RecordsTable;
        // The table just saved includes the earlier unsaved records, so none of them is still
        // waiting.
        records.Unsaved.clear();
    } else {
        entered.SaveFailed = true;
        // The record stays in the table in memory. Its finished bytes are kept as well, because a
        // later merge replaces that table with the file's. FileTable is left alone, as no new
        // content was confirmed on disk.
        Records::UnsavedRecord unsaved{mode, secs, {}};
        const auto at = records.RecordsTable.begin() +
                        static_cast<std::ptrdiff_t>(EntryOffset(mode, entered.Rank));
        std::copy_n(at, kEntrySize, unsaved.Entry.begin());
        records.Unsaved.push_back(unsaved);
    }
    return entered;
}

// A mode without a table, a rank out of range and an empty entry all give the default row.
RecordRow ReadRecordRow(const TRecordsTable& table, std::int32_t mode, int rank) {
    RecordRow row;
    if (!HasRecordsTable(mode) || rank < 1 || rank > kRanks) {
        return row;
    }
    const std::uint8_t* entry = &table[EntryOffset(mode, rank)];
    const std::uint8_t state = entry[kStateOffset];
    if (state == kEntryEmpty) {
        return row;
    }
    row.Empty = false;
    row.Newest = state == kEntryNewest;
    row.Seconds = static_cast<std::int32_t>(ReadU32(entry + kSecondsOffset));
    // The length byte comes from the table, so it is capped to keep the read within the name's
    // bytes.
    const std::size_t length = std::min<std::size_t>(entry[kNameLengthOffset], kNameCapacity);
    // A control character (a line break, ESC, NUL...) would break the name or show as a box; it
    // shows as a space. The table keeps the byte.
    std::string name(reinterpret_cast<const char*>(entry + kNameOffset), length);
    std::replace_if(
        name.begin(), name.end(),
        [](char c) {
            // Made unsigned first: where char is signed, CP1251 Cyrillic letters are negative,
            // would pass the test below 0x20 and turn into spaces.
            const auto code = static_cast<std::uint8_t>(c);
            return code < 0x20 || code == 0x7F;
        },
        ' ');
    row.Name = Cp1251ToUtf8(name);
    return row;
}

}  // namespace kelvaro
