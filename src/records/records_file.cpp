// The records file "Hiscore.dat": the best-times tables in memory, their checksum, loading and
// saving.
#include "records_file.h"

#include "error_words.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace kelvaro {
namespace {

// Offsets of the header fields; see THiscoreHeader.
constexpr std::size_t kVersionMajorAt = 0;
constexpr std::size_t kVersionMinorAt = 1;
constexpr std::size_t kOsPlatformIdAt = 4;
constexpr std::size_t kOsMajorVersionAt = 8;
constexpr std::size_t kOsMinorVersionAt = 12;
constexpr std::size_t kOsBuildNumberAt = 16;
constexpr std::size_t kCpuTypeAt = 20;
constexpr std::size_t kCpuLevelAt = 24;
constexpr std::size_t kCpuRevisionAt = 26;
constexpr std::size_t kChecksumAt = 28;

// 0644 before the umask: the owner reads and writes, everyone else reads.
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;

// Reads up to buffer.size() bytes from the start of the file; the count read, or -1 when the file
// can't be opened for reading, is not a regular file or a read fails. The open doesn't wait:
// without O_NONBLOCK a FIFO of that name would hang the game until some writer came along.
long ReadFileStart(const std::filesystem::path& path, std::span<std::uint8_t> buffer) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // A FIFO, a device or a directory is no records file. For a regular file O_NONBLOCK changes
    // nothing, so it stays set.
    struct stat st = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    std::size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t n = read(fd, buffer.data() + total, buffer.size() - total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            close(fd);
            return -1;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    close(fd);
    return static_cast<long>(total);
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates a file that did not exist, next to path, for writing; its name, or empty on failure
// with errno telling why.
std::string CreateSiblingFile(const std::filesystem::path& path, int& fd) {
    const std::string base = path.native() + "." + std::to_string(getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + "." + std::to_string(attempt) + ".tmp";
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0) {
            return name;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    fd = -1;
    return {};
}

// What became of a save written over the old file.
enum class InPlace {
    NotWritten,  // the write stopped partway, or never began: the file may hold anything
    Written,     // the whole content is in the file and on the disk
    Unsynced,    // the whole content is in the file, but its flush to the disk or close failed
};

// Writes content over the start of the existing file and cuts the file to its length, flushed to
// disk. This is the only way to save into a directory where no new file may be created, at a
// price: a failure partway (a full disk, a crash) leaves a short or damaged file, as the game's
// old saves always could, which the next load then takes for empty tables. Once the whole content
// is written every reader of the file sees it, whatever the flush then says. errno tells why
// when the result is not Written.
InPlace OverwriteInPlace(const std::filesystem::path& path, std::span<const std::uint8_t> content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);  // no O_TRUNC: nothing lost yet
    if (fd < 0) {
        return InPlace::NotWritten;
    }
    if (!WriteAll(fd, content) || ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
        const int failed = errno;
        close(fd);
        errno = failed;
        return InPlace::NotWritten;
    }
    const bool synced = fsync(fd) == 0;
    const int failed = errno;
    if (close(fd) != 0 || !synced) {
        if (!synced) {
            errno = failed;
        }
        return InPlace::Unsynced;
    }
    return InPlace::Written;
}

// Whether text is a non-empty run of decimal digits.
bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Removes the new files that saves of this records file left behind when their process died
// before the rename: "<file>.<pid>.<n>.tmp" of a process that is gone. A live process's file is
// its save in progress and stays.
void RemoveAbandonedSiblings(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) {
        dir = ".";
    }
    const std::string prefix = path.filename().native() + ".";
    // The iterator's error_code forms only: a folder removed meanwhile ends the walk, it throws
    // nothing.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().native();
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0) {
            continue;
        }
        // Exactly "<pid>.<n>" between the two: a file of any other name is none of the game's.
        const std::string rest = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const std::size_t dot = rest.find('.');
        if (dot == std::string::npos || !AllDigits(rest.substr(0, dot)) ||
            !AllDigits(rest.substr(dot + 1))) {
            continue;
        }
        const long pid = std::strtol(rest.substr(0, dot).c_str(), nullptr, 10);
        if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            unlink(entry->path().c_str());
        }
    }
}

// The game's words for the error in errno.
std::string ErrorText() {
    return ErrorWords(errno);
}

// Makes a completed rename last through a crash; a failure here changes nothing already done.
void SyncDirectoryOf(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) {
        dir = ".";
    }
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

std::array<std::uint8_t, kHeaderSize> EncodeHeader(const THiscoreHeader& header) {
    std::array<std::uint8_t, kHeaderSize> bytes{};  // filler bytes 2..3 and 30..31 stay 0
    bytes[kVersionMajorAt] = header.VersionMajor;
    bytes[kVersionMinorAt] = header.VersionMinor;
    WriteU32(&bytes[kOsPlatformIdAt], header.OsPlatformId);
    WriteU32(&bytes[kOsMajorVersionAt], header.OsMajorVersion);
    WriteU32(&bytes[kOsMinorVersionAt], header.OsMinorVersion);
    WriteU32(&bytes[kOsBuildNumberAt], header.OsBuildNumber);
    WriteU32(&bytes[kCpuTypeAt], header.CpuType);
    WriteU16(&bytes[kCpuLevelAt], header.CpuLevel);
    WriteU16(&bytes[kCpuRevisionAt], header.CpuRevision);
    WriteU16(&bytes[kChecksumAt], header.Checksum);
    return bytes;
}

THiscoreHeader DecodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
    THiscoreHeader header;
    header.VersionMajor = bytes[kVersionMajorAt];
    header.VersionMinor = bytes[kVersionMinorAt];
    header.OsPlatformId = ReadU32(&bytes[kOsPlatformIdAt]);
    header.OsMajorVersion = ReadU32(&bytes[kOsMajorVersionAt]);
    header.OsMinorVersion = ReadU32(&bytes[kOsMinorVersionAt]);
    header.OsBuildNumber = ReadU32(&bytes[kOsBuildNumberAt]);
    header.CpuType = ReadU32(&bytes[kCpuTypeAt]);
    header.CpuLevel = ReadU16(&bytes[kCpuLevelAt]);
    header.CpuRevision = ReadU16(&bytes[kCpuRevisionAt]);
    header.Checksum = ReadU16(&bytes[kChecksumAt]);
    return header;
}

std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (std::uint8_t b : bytes) {
        crc ^= static_cast<std::uint16_t>(b << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

std::uint16_t RecordsChecksum(const TRecordsTable& table) {
    return Crc16Xmodem(table);
}

void ClearRecords(TRecordsTable& table) {
    for (std::size_t at = kStateOffset; at < table.size(); at += kEntrySize) {
        table[at] = kEntryEmpty;
    }
}

void LoadRecordsFromBytes(Records& records, std::span<const std::uint8_t> file) {
    // Set first, so a load that fails is not tried again during the run.
    records.RecordsLoaded = true;
    ClearRecords(records.RecordsTable);

    std::array<std::uint8_t, kHeaderSize> headerBytes{};
    const std::size_t inHeader = std::min(file.size(), kHeaderSize);
    std::copy_n(file.begin(), inHeader, headerBytes.begin());
    file = file.subspan(inHeader);
    const std::size_t inTable = std::min(file.size(), kTableSize);
    std::copy_n(file.begin(), inTable, records.RecordsTable.begin());

    // Only the checksum of the header is looked at: not the version, not the system fields, not
    // the size of the file.
    const bool matches =
        RecordsChecksum(records.RecordsTable) == DecodeHeader(headerBytes).Checksum;
    records.FileTable.reset();
    if (matches && inTable == kTableSize) {
        records.FileTable = records.RecordsTable;
    }
    if (!matches) {
        ClearRecords(records.RecordsTable);
    }
}

std::optional<TRecordsTable> ReadWholeTable(const std::filesystem::path& file) {
    // The load of a run of its own keeps the table exactly when the file is whole.
    Records reading;
    reading.FileName = file;
    LoadRecords(reading);
    return reading.FileTable;
}

void LoadRecords(Records& records) {
    std::array<std::uint8_t, kFileSize> buffer{};
    const long size = ReadFileStart(records.FileName, buffer);
    // A file that can't be opened or read counts as an empty one: either way every table ends
    // up empty.
    const std::size_t used = size < 0 ? 0 : static_cast<std::size_t>(size);
    LoadRecordsFromBytes(records, std::span<const std::uint8_t>(buffer.data(), used));
}

std::array<std::uint8_t, kFileSize> MakeRecordsFile(const TRecordsTable& table,
                                                    const SystemInfo& system) {
    THiscoreHeader header;
    header.OsPlatformId = system.OsPlatformId;
    header.OsMajorVersion = system.OsMajorVersion;
    header.OsMinorVersion = system.OsMinorVersion;
    header.OsBuildNumber = system.OsBuildNumber;
    header.CpuType = system.CpuType;
    header.CpuLevel = system.CpuLevel;
    header.CpuRevision = system.CpuRevision;
    header.Checksum = RecordsChecksum(table);

    std::array<std::uint8_t, kFileSize> file{};
    const auto headerBytes = EncodeHeader(header);
    std::copy(headerBytes.begin(), headerBytes.end(), file.begin());
    std::copy(table.begin(), table.end(), file.begin() + kHeaderSize);
    return file;
}

bool SaveRecords(const Records& records, const SystemInfo& system, std::string* why) {
    const auto fail = [why](std::string reason) {
        if (why != nullptr) {
            *why = std::move(reason);
        }
        return false;
    };
    // A link is followed, so the file it points to is replaced and the link stays a link. A link
    // to nothing is replaced by the file itself.
    std::filesystem::path path = records.FileName;
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        std::filesystem::path target = std::filesystem::canonical(path, error);
        if (!error) {
            path = std::move(target);
        }
    }

    // A file the user made read-only is left as it is. access() lets the superuser write
    // anything, so a file without any write bit is refused outright as well.
    struct stat old = {};
    const bool exists = stat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        return fail(ErrorText());
    }
    if (exists && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return fail(ErrorWords(EACCES));
    }
    if (exists && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return fail(ErrorText());
    }

    RemoveAbandonedSiblings(path);
    const auto content = MakeRecordsFile(records.RecordsTable, system);
    int fd = -1;
    const std::string temporary = CreateSiblingFile(path, fd);
    if (fd < 0) {
        const int created = errno;
        // A writable file in a directory that takes no new files can only be written in place.
        const bool directoryClosed = created == EACCES || created == EPERM;
        if (directoryClosed && exists && S_ISREG(old.st_mode)) {
            const InPlace written = OverwriteInPlace(path, content);
            if (written == InPlace::Unsynced && why != nullptr) {
                *why = ErrorText();  // told, though the file holds the table
            }
            return written != InPlace::NotWritten || fail(ErrorText());
        }
        return fail(ErrorWords(created));
    }
    if (exists && fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Only the superuser (or the owner, for a group of its own) may give the file away; a
        // file that can't keep its owner is still written.
    }
    bool ok =
        (!exists || fchmod(fd, old.st_mode & 0777) == 0) && WriteAll(fd, content) && fsync(fd) == 0;
    std::string reason = ok ? std::string() : ErrorText();
    if (close(fd) != 0 && ok) {
        ok = false;
        reason = ErrorText();
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        reason = ErrorText();
    }
    if (!ok) {
        unlink(temporary.c_str());
        return fail(reason);
    }
    SyncDirectoryOf(path);
    return true;
}

std::filesystem::path ShownFileName(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(file, error);
    if (error) {
        // The kernel still names a removed current folder, with " (deleted)" after it.
        std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/cwd", error);
        std::string name = folder.native();
        const std::string deleted = " (deleted)";
        if (name.size() > deleted.size() &&
            name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0) {
            name.resize(name.size() - deleted.size());
        }
        full = error || name.empty() || name[0] != '/' ? file : std::filesystem::path(name) / file;
    }
    return full.lexically_normal();
}

RecordsLock::RecordsLock(const std::filesystem::path& file, std::chrono::milliseconds patience) {
    const std::string name = file.native() + ".lock";
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        return;
    }
    const auto until = std::chrono::steady_clock::now() + patience;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
            close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Fd = fd;
}

RecordsLock::~RecordsLock() {
    if (Fd >= 0) {
        close(Fd);  // closing lets the lock go
    }
}

}  // namespace kelvaro
