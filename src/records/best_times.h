// The best-ten tables: whether a won game's time enters one, the insertion of a new record and
// the reading of an entry for display.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "records_file.h"
#include "system_info.h"

namespace kelvaro {

// A date and time as the records file stores it in each entry's Date: eight unsigned 16-bit words,
// little-endian, in this order. DayOfWeek counts from 0 for Sunday; Month and Day from 1.
struct SystemTime {
    std::uint16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t DayOfWeek = 0;
    std::uint16_t Day = 0;
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
    std::uint16_t Milliseconds = 0;
};

// The local date and time of a moment of the system clock, in the local time zone.
SystemTime LocalSystemTime(std::chrono::system_clock::time_point now);

// The largest time a new entry stores; longer games that qualify are entered with it.
inline constexpr std::int32_t kMaxRecordSeconds = 99999;

// GameTime (tenths of a second) as whole seconds, the remainder dropped.
constexpr std::int32_t RecordSeconds(std::int32_t gameTime) {
    return gameTime / 10;
}

// Whether GameMode has a best-times table: 1 novice, 2 diletant and 3 profy do, 0 custom doesn't.
constexpr bool HasRecordsTable(std::int32_t mode) {
    return mode >= 1 && mode <= kRecordTables;
}

// Loads the file unless this run already did.
void EnsureRecordsLoaded(Records& records);

// The rank (1..10) a time of secs seconds takes in the table of mode, or 0 when it enters no
// table: the first rank whose entry is empty or slower (a signed comparison of the uncapped
// time), so an equal time goes below every entry with that time.
int NewRecordRank(const TRecordsTable& table, std::int32_t mode, std::int32_t secs);

// Whether a won game enters a table, all in one so the file is always loaded before ranking: 0
// for a mode without a table (the custom field), which loads nothing; otherwise loads the file
// unless this run already did and returns NewRecordRank of the game's time, gameTime in tenths of
// a second taken as whole seconds (RecordSeconds).
int QualifyingRank(Records& records, std::int32_t mode, std::int32_t gameTime);

// Sets PlayerName from the name dialog's text (UTF-8): its first 20 characters in Windows-1251.
void SetPlayerName(Records& records, std::string_view utf8);

// Puts a new record at rank of the table of mode: moves the entries from rank on down by one
// (whole entries, bottom first; the last one is lost), turns the table's newest entry (State 2)
// into a plain one, then writes State 2, date, secs capped at 99999 and name (Windows-1251, at
// most 20 bytes) into the slot. The slot's other bytes (filler, name bytes past the new name)
// keep what it held. Does nothing for a mode without a table or a rank outside 1..10.
void InsertRecord(TRecordsTable& table, std::int32_t mode, int rank, std::int32_t secs,
                  const SystemTime& date, std::string_view name);

// How long a new record waits for another copy of the game to finish its save.
inline constexpr std::chrono::milliseconds kRecordsLockPatience{1000};

// What became of a new record.
struct EnteredRecord {
    int Rank = 0;             // its place, 1..10; 0 when the time enters the table no longer
    bool SaveFailed = false;  // the table in memory holds it, the file does not
    // Why the save failed; or, the save done (SaveFailed false), why the file's content may not
    // have reached the disk (its flush failed). Empty for a save that went through.
    std::string Error;
};

// Enters a won game's time of secs whole seconds in the table of mode with PlayerName. Another
// copy of the game may have saved records since this one read the file: under the records lock,
// a whole file that differs from the one this copy last read or wrote gives its tables first,
// with this copy's records that could not be saved ranked into them again, but for those the file
// holds after all (their whole entry, newest or not): a save that failed late may have reached
// the file, and no record is entered twice. Then the time is
// ranked (NewRecordRank), inserted (InsertRecord) and the file saved, still under the lock. A
// damaged file is never taken, and a lock not had within kRecordsLockPatience does not stop the
// entry.
EnteredRecord EnterNewRecord(Records& records, std::int32_t mode, std::int32_t secs,
                             const SystemTime& date, const SystemInfo& system);

// An entry as the best players window shows it.
struct RecordRow {
    bool Empty = true;    // State 0: nothing shows
    bool Newest = false;  // State 2: shown in bold
    // UTF-8, each control character (0x00..0x1F, 0x7F) as a space; a length byte above 20 counts
    // as 20.
    std::string Name;
    std::int32_t Seconds = 0;
};

// The entry of difficulty mode (1..3) and rank (1..10); an empty row for any other mode or rank.
RecordRow ReadRecordRow(const TRecordsTable& table, std::int32_t mode, int rank);

}  // namespace kelvaro
