// Benchmarks of the records file's checksum, the loading of its content and a record's insertion.
#include <benchmark/benchmark.h>

#include <vector>

#include "best_times.h"
#include "cp1251.h"
#include "records_file.h"

namespace {

using namespace kelvaro;

TRecordsTable FullTable() {
    // The byte pattern wraps at 256: byte 9 is 9 * 31 + 7 = 286, stored as 30.
    TRecordsTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    // This pass comes second because it overwrites the pattern in the first byte of each entry;
    // otherwise those marks would be arbitrary pattern values.
    for (std::size_t at = 0; at < table.size(); at += kEntrySize) {
        table[at] = kEntryFilled;
    }
    return table;
}

void BM_RecordsChecksum(benchmark::State& state) {
    const TRecordsTable table = FullTable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RecordsChecksum(table));
    }
    // Passing the table size times the iterations makes the report show bytes per second beside
    // the time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kTableSize);
}
BENCHMARK(BM_RecordsChecksum);

void BM_LoadRecordsFromBytes(benchmark::State& state) {
    // Built before the loop, so the timing covers the load and not the making of the file.
    const auto file = MakeRecordsFile(FullTable(), SystemInfo{});
    for (auto _ : state) {
        Records records;
        LoadRecordsFromBytes(records, file);
        benchmark::DoNotOptimize(records.RecordsTable.data());
    }
}
BENCHMARK(BM_LoadRecordsFromBytes);

void BM_RankAndInsert(benchmark::State& state) {
    const TRecordsTable full = FullTable();
    const std::string name = Utf8ToCp1251("Александр Пушкин");
    for (auto _ : state) {
        // An insertion changes the table, so each iteration works on a new copy; the copy's cost
        // is part of the reported time.
        TRecordsTable table = full;
        const int rank = NewRecordRank(table, 2, 0);
        InsertRecord(table, 2, rank, 0, SystemTime{}, name);
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_RankAndInsert);

void BM_ReadRecordRows(benchmark::State& state) {
    TRecordsTable table{};
    // The rank doubles as the time, so the rows are entered with rising times, one second apart.
    for (int rank = 1; rank <= kRanks; ++rank) {
        InsertRecord(table, 1, rank, rank, SystemTime{}, Utf8ToCp1251("Пётр Первый"));
    }
    for (auto _ : state) {
        // One iteration reads kRanks rows, so the reported time is for a whole table and not for
        // one row.
        for (int rank = 1; rank <= kRanks; ++rank) {
            benchmark::DoNotOptimize(ReadRecordRow(table, 1, rank));
        }
    }
}
BENCHMARK(BM_ReadRecordRows);

}  // namespace
