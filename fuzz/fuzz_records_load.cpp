// Fuzz target: arbitrary bytes as the content of the records file, through the loader the game
// uses.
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

    // The input as UTF-8: malformed text converts without fault and gives back valid text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string narrow = Utf8ToCp1251(text);
    Check(narrow.size() <= size);
    Check(Utf8ToCp1251(Cp1251ToUtf8(narrow)).size() == narrow.size());
    return 0;
}
