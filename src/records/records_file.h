// The records file "Hiscore.dat": the best-times tables in memory, their checksum, loading and
// saving.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "system_info.h"

namespace kelvaro {

// The file is the 32-byte header followed at once by the 1440-byte table: 1472 bytes.
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kEntrySize = 48;
inline constexpr int kRanks = 10;        // entries per table, rank 1 first
inline constexpr int kRecordTables = 3;  // one table per fixed difficulty, GameMode 1..3
inline constexpr std::size_t kTableSize = kEntrySize * kRanks * kRecordTables;  // 1440
inline constexpr std::size_t kFileSize = kHeaderSize + kTableSize;              // 1472

// TRecordEntry: 48 bytes, integers little-endian.
//   0  State        1 byte     see the State values below
//   1  filler       1 byte
//   2  Date         16 bytes   eight uint16 words, see SystemTime: when the record was entered
//  18  filler       2 bytes
//  20  Seconds      int32      the game's time in whole seconds
//  24  Name length  1 byte     characters in the name, 0..20
//  25  Name         20 bytes   the name in Windows-1251, one byte per character; the bytes past
//                              the length carry nothing but are kept
//  45  filler       3 bytes
inline constexpr std::size_t kStateOffset = 0;
inline constexpr std::size_t kDateOffset = 2;
inline constexpr std::size_t kSecondsOffset = 20;
inline constexpr std::size_t kNameLengthOffset = 24;
inline constexpr std::size_t kNameOffset = 25;
inline constexpr std::size_t kNameCapacity = 20;

// State of an entry: 0 empty (whatever its other bytes hold), 1 filled, 2 filled and the newest
// entry of its table. Any other value counts as filled and not newest.
inline constexpr std::uint8_t kEntryEmpty = 0;
inline constexpr std::uint8_t kEntryFilled = 1;
inline constexpr std::uint8_t kEntryNewest = 2;

// The three tables of ten TRecordEntry (novice, diletant, profy), exactly as the file's body holds
// them, filler and leftover name bytes included. All zero (every entry empty) at start-up.
using TRecordsTable = std::array<std::uint8_t, kTableSize>;

// Byte offset in the table of the entry of difficulty mode (1..3) and rank (1..10).
constexpr std::size_t EntryOffset(int mode, int rank) {
    return static_cast<std::size_t>(mode - 1) * kRanks * kEntrySize +
           static_cast<std::size_t>(rank - 1) * kEntrySize;
}

// Little-endian fields in a byte image, whatever the host's byte order.
constexpr std::uint16_t ReadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
constexpr void WriteU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void WriteU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// THiscoreHeader: 32 bytes, integers little-endian. Of it only Checksum is ever read back; the
// rest tells which version of the game wrote the file and on what system.
//   0  VersionMajor     1 byte    always 1
//   1  VersionMinor     1 byte    always 51 (version 1.51 of the file's writer)
//   2  filler           2 bytes   written as 0
//   4  OsPlatformId     uint32    the writer's system and processor, see SystemInfo
//   8  OsMajorVersion   uint32
//  12  OsMinorVersion   uint32
//  16  OsBuildNumber    uint32
//  20  CpuType          uint32
//  24  CpuLevel         uint16
//  26  CpuRevision      uint16
//  28  Checksum         uint16    RecordsChecksum of the 1440 table bytes
//  30  filler           2 bytes   written as 0
struct THiscoreHeader {
    std::uint8_t VersionMajor = 1;
    std::uint8_t VersionMinor = 51;
    std::uint32_t OsPlatformId = 0;
    std::uint32_t OsMajorVersion = 0;
    std::uint32_t OsMinorVersion = 0;
    std::uint32_t OsBuildNumber = 0;
    std::uint32_t CpuType = 0;
    std::uint16_t CpuLevel = 0;
    std::uint16_t CpuRevision = 0;
    std::uint16_t Checksum = 0;
};

std::array<std::uint8_t, kHeaderSize> EncodeHeader(const THiscoreHeader& header);
THiscoreHeader DecodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes);

// The records state of the running game, owned by whoever creates it.
struct Records {
    TRecordsTable RecordsTable{};
    // Set by the first LoadRecords and never cleared: the file is read at most once per run.
    bool RecordsLoaded = false;
    // The name last confirmed in the name dialog: at most 20 characters, held in Windows-1251,
    // one byte per character, as it goes into the file. Empty at start-up.
    std::string PlayerName;
    // Where the records live; a bare name, so in the current directory unless told otherwise.
    std::filesystem::path FileName{"Hiscore.dat"};
    // The table of the file as this copy of the game last read or wrote it, when the file was
    // whole (all 1472 bytes, the checksum matching); empty while it has seen no whole file. A
    // whole file that differs from it was saved by another copy since.
    std::optional<TRecordsTable> FileTable;
    // The records entered in this run that could not be saved: the table in memory holds them,
    // the file does not. They are never given up for the file's tables, but ranked into them.
    struct UnsavedRecord {
        std::int32_t Mode = 0;
        std::int32_t Seconds = 0;
        std::array<std::uint8_t, kEntrySize> Entry{};  // as it stood in the table
    };
    std::vector<UnsavedRecord> Unsaved;
};

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, most significant bit first, no final XOR.
std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes);

// The checksum the header carries: CRC-16/XMODEM of the 1440 table bytes, filler included.
std::uint16_t RecordsChecksum(const TRecordsTable& table);

// Marks all 30 entries empty (State 0); every other byte stays as it is.
void ClearRecords(TRecordsTable& table);

// Sets RecordsLoaded, empties the tables and fills them from the file if it can be opened for
// reading; a checksum that doesn't match the table read empties them again. A missing or
// unreadable file, or anything under that name that is not a regular file (a FIFO, a device, a
// directory), leaves every table empty without waiting on it. Reports nothing.
void LoadRecords(Records& records);

// The table of the file when the file is whole: at least 1472 bytes whose checksum matches.
std::optional<TRecordsTable> ReadWholeTable(const std::filesystem::path& file);

// LoadRecords on file content already read: the first 32 bytes are the header, the next 1440 go
// into the table, anything after is ignored. Shorter content fills its part and leaves the rest
// of the header zero and the rest of the table as it was. LoadRecords reads the file and hands
// its content to this.
void LoadRecordsFromBytes(Records& records, std::span<const std::uint8_t> file);

// The 1472 bytes SaveRecords writes: the header (version 1.51, the system fields, the checksum)
// and the table as it stands in memory.
std::array<std::uint8_t, kFileSize> MakeRecordsFile(const TRecordsTable& table,
                                                    const SystemInfo& system);

// Replaces the file with the header and the table. The content goes to a new file beside it,
// which is written in full, flushed to disk and closed before it is renamed over the old one, so
// a failure at any step leaves the old file as it was and removes the new one. A symbolic link
// is followed: the file it points to is replaced and the link stays (a link to nothing is
// replaced by the file). A file without write permission for this user (or without any write
// permission at all, which also stops the superuser) is left alone. The new file keeps the old
// one's permission bits, or gets 0644 less the umask, and its owner and group where this user
// may give them. A writable file in a directory where no new file may be created is written in
// place instead, the only way there, where a failure partway can leave it damaged. The table in
// memory is never changed. New files left behind by saves that never finished (their process is
// gone) are removed. Returns whether the file now holds the table; when it does not and why is
// given, says why there (the system's word for the failure). A table written in place whose flush
// to the disk (or close) then failed is in the file for every reader, so the save returns true,
// but why, when given, says what failed: it may not have reached the disk.
bool SaveRecords(const Records& records, const SystemInfo& system, std::string* why = nullptr);

// The file's name as a message shows it: absolute and without "." or "..". Never throws: when the
// current folder has no name any more (it was removed) the name the system still keeps for it is
// taken, and failing that the name as it stands.
std::filesystem::path ShownFileName(const std::filesystem::path& file);

// An advisory lock that copies of the game running at once take before they read the file for a
// new record and hold to the end of its save, so that two saves cannot both win. It is a lock
// file beside the records file ("Hiscore.dat.lock"), as the file itself is replaced by each save.
// Waits for it at most patience; a lock that cannot be had (another copy holds it that long, or
// the folder takes no lock file) is not held, and the game goes on without it.
class RecordsLock {
public:
    RecordsLock(const std::filesystem::path& file, std::chrono::milliseconds patience);
    ~RecordsLock();
    RecordsLock(const RecordsLock&) = delete;
    RecordsLock& operator=(const RecordsLock&) = delete;

    bool Held() const { return Fd >= 0; }

private:
    int Fd = -1;
};

}  // namespace kelvaro
