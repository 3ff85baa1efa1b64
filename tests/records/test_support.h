// Helpers of the records tests: a private temporary directory, files as bytes, a reference CRC,
// an entry writer, a way to run code in a child process as an ordinary user, and guards that
// put back the umask, the time zone and a folder's immutable attribute.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "records_file.h"

namespace kelvaro::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvaro-records-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Names of everything in the directory.
    std::vector<std::string> Names() const { return NamesIn(path_); }

    static std::vector<std::string> NamesIn(const std::filesystem::path& path) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// CRC-16/XMODEM computed another way than the game does: byte-wise through a 256-entry table.
inline std::uint16_t ReferenceCrc(const std::uint8_t* data, std::size_t size) {
    static const auto table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned n = 0; n < 256; ++n) {
            unsigned crc = n << 8;
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
            }
            t[n] = static_cast<std::uint16_t>(crc);
        }
        return t;
    }();
    unsigned crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc = ((crc << 8) ^ table[((crc >> 8) ^ data[i]) & 0xFF]) & 0xFFFF;
    }
    return static_cast<std::uint16_t>(crc);
}

// A file image built by hand: a header whose informational fields hold junk, the checksum at
// bytes 28..29 (low byte first) and the table.
inline std::vector<std::uint8_t> BuildFile(const TRecordsTable& table) {
    std::vector<std::uint8_t> file(kFileSize);
    for (std::size_t i = 0; i < kHeaderSize; ++i) {
        file[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    const std::uint16_t crc = ReferenceCrc(table.data(), table.size());
    file[28] = static_cast<std::uint8_t>(crc & 0xFF);
    file[29] = static_cast<std::uint8_t>(crc >> 8);
    std::copy(table.begin(), table.end(), file.begin() + kHeaderSize);
    return file;
}

// A table whose every byte is set (a fixed pseudo-random pattern, so filler and name bytes past
// each name's length are not zero), with every entry filled and rank 1 of each table the newest.
inline TRecordsTable PatternTable() {
    TRecordsTable table{};
    std::uint32_t x = 12345;
    for (auto& b : table) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    for (std::size_t at = 0; at < kTableSize; at += kEntrySize) {
        table[at] = (at % 480 == 0) ? 2 : 1;
    }
    return table;
}

// Writes the fields of an entry at their documented offsets, leaving its other bytes alone.
inline void PutEntry(TRecordsTable& table, int mode, int rank, std::uint8_t state,
                     std::int32_t seconds, std::string_view name = "") {
    std::uint8_t* e =
        &table[static_cast<std::size_t>(mode - 1) * 480 + static_cast<std::size_t>(rank - 1) * 48];
    e[0] = state;
    const auto s = static_cast<std::uint32_t>(seconds);
    for (int i = 0; i < 4; ++i) {
        e[20 + i] = static_cast<std::uint8_t>(s >> (8 * i));
    }
    e[24] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), e + 25);
}

// Runs body in a forked child and returns its exit status (or 255 when it did not exit).
inline int RunInChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return 255;
    }
    return WEXITSTATUS(status);
}

// The user "nobody" stands in for an ordinary user when the tests run as the superuser.
inline constexpr uid_t kNobody = 65534;

// In a child process: drops the superuser's rights, becoming kNobody with no extra groups, so
// that permissions apply. Does nothing for an ordinary user; false when the change fails.
inline bool BecomeOrdinaryUser() {
    if (getuid() != 0) {
        return true;
    }
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

// Sets the umask and puts the old one back when it goes, also when an assertion ends the test.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

// Sets TZ and puts the old value (or its absence) back when it goes.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
            hadOld_ = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::string old_;
    bool hadOld_ = false;
};

// Gives a folder the immutable attribute, so that no file may be added to it or renamed in it,
// not even by the superuser, while the files in it may still be written; takes it away again when
// it goes. Set() is false where the file system or this user's rights allow no such attribute.
class ScopedImmutableFolder {
public:
    explicit ScopedImmutableFolder(const std::filesystem::path& folder)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags_) == 0) {
            int immutable = flags_ | FS_IMMUTABLE_FL;
            set_ = ioctl(fd_, FS_IOC_SETFLAGS, &immutable) == 0;
        }
    }
    ~ScopedImmutableFolder() {
        if (set_) {
            ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    ScopedImmutableFolder(const ScopedImmutableFolder&) = delete;
    ScopedImmutableFolder& operator=(const ScopedImmutableFolder&) = delete;

    bool Set() const { return set_; }

private:
    int fd_;
    int flags_ = 0;  // the folder's attributes before
    bool set_ = false;
};

}  // namespace kelvaro::test
