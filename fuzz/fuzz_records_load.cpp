// Fuzz target: arbitrary bytes as the content of the records file, through the loader the game
// uses, then new records entered into every table of what was loaded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "best_times.h"
#include "cp1251.h"
#include "records_file.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool AllEmpty(const kelvaro::TRecordsTable& table) {
    for (std::size_t at = 0; at < kelvaro::kTableSize; at += kelvaro::kEntrySize) {
        if (table[at] != kelvaro::kEntryEmpty) {
            return false;
        }
    }
    return true;
}

int CountNewest(const kelvaro::TRecordsTable& table, int mode) {
    int count = 0;
    for (int rank = 1; rank <= kelvaro::kRanks; ++rank) {
        count += table[kelvaro::EntryOffset(mode, rank)] == kelvaro::kEntryNewest;
    }
    return count;
}

// Whether the tables of a and b other than that of mode hold the same bytes.
bool OtherTablesEqual(const kelvaro::TRecordsTable& a, const kelvaro::TRecordsTable& b, int mode) {
    for (int other = 1; other <= kelvaro::kRecordTables; ++other) {
        const std::size_t at = kelvaro::EntryOffset(other, 1);
        const std::size_t size = kelvaro::kRanks * kelvaro::kEntrySize;
        if (other != mode && !std::equal(a.begin() + at, a.begin() + at + size, b.begin() + at)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvaro;
    const std::span<const std::uint8_t> file(data, size);

    // LoadRecords reads at most the first 1472 bytes of the file and hands them to this.
    Records records;
    LoadRecordsFromBytes(records, file.first(std::min(size, kFileSize)));
    Check(records.RecordsLoaded);

    // Every loaded table is either all empty or matches the checksum the header carries (the
    // header's missing bytes, in a short file, count as zero).
    std::uint16_t stored = 0;
    if (size > 28) {
        stored = data[28];
    }
    if (size > 29) {
        stored = static_cast<std::uint16_t>(stored | (data[29] << 8));
    }
    Check(AllEmpty(records.RecordsTable) || RecordsChecksum(records.RecordsTable) == stored);

    // Only a whole file whose checksum matches is taken for the file's own table, byte for byte
    // as it lies in the file, which a later record compares with the file then on disk.
    const bool wholeFile =
        size >= kFileSize && Crc16Xmodem(file.subspan(kHeaderSize, kTableSize)) == stored;
    Check(records.FileTable.has_value() == wholeFile);
    Check(!wholeFile ||
          std::equal(records.FileTable->begin(), records.FileTable->end(), data + kHeaderSize));

    // Loading the whole input, trailing bytes included, gives the same table.
    Records whole;
    LoadRecordsFromBytes(whole, file);
    Check(whole.RecordsTable == records.RecordsTable);

    // Every entry can be read for display, and its name is valid text that converts back.
    for (int mode = 1; mode <= kRecordTables; ++mode) {
        for (int rank = 1; rank <= kRanks; ++rank) {
            const RecordRow row = ReadRecordRow(records.RecordsTable, mode, rank);
            Check(row.Name.size() <= 3 * kNameCapacity);
            Check(Utf8ToCp1251(row.Name).size() <= kNameCapacity);
        }
    }

    // New records in each table of what was loaded: a few fixed times (seconds, as ranked) and
    // one from the input's last bytes, with a name from its first bytes. Each insertion leaves
    // exactly one newest entry, the new one, and never touches the other two tables.
    std::uint32_t last = 0;
    for (std::size_t i = size - std::min<std::size_t>(size, 4); i < size; ++i) {
        last = (last << 8) | data[i];
    }
    const auto fromInput = static_cast<std::int32_t>(last & 0x7FFFFFFF);  // a game's time is >= 0
    const std::int32_t times[] = {0, 60, kMaxRecordSeconds, kMaxRecordSeconds + 1, fromInput};
    const std::string name(reinterpret_cast<const char*>(data), std::min(size, kNameCapacity));
    const SystemTime date{2024, 2, 4, 29, 13, 45, 7, 250};
    for (int mode = 1; mode <= kRecordTables; ++mode) {
        const TRecordsTable before = records.RecordsTable;
        for (const std::int32_t secs : times) {
            const int rank = NewRecordRank(records.RecordsTable, mode, secs);
            Check(rank >= 0 && rank <= kRanks);
            if (rank == 0) {
                continue;
            }
            InsertRecord(records.RecordsTable, mode, rank, secs, date, name);
            const RecordRow row = ReadRecordRow(records.RecordsTable, mode, rank);
            Check(row.Newest && row.Seconds == std::min(secs, kMaxRecordSeconds));
            Check(CountNewest(records.RecordsTable, mode) == 1);
        }
        Check(OtherTablesEqual(records.RecordsTable, before, mode));
    }

    // The input as UTF-8: malformed text converts without fault and gives back valid text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string narrow = Utf8ToCp1251(text);
    Check(narrow.size() <= size);
    Check(Utf8ToCp1251(Cp1251ToUtf8(narrow)).size() == narrow.size());
    return 0;
}
