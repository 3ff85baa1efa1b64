// The writer's system and processor as the records file's header records them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvaro {

// The seven informational header fields. Nothing reads them back; on Linux they hold:
// - OsPlatformId: kLinuxPlatformId, a value no Windows reports (Windows uses 0..3).
// - OsMajorVersion, OsMinorVersion, OsBuildNumber: the first three numbers of the kernel release
//   (`uname -r`), so "6.1.0-13-amd64" gives 6, 1 and 0; a number that is missing gives 0.
// - CpuType: the machine (`uname -m`) in Windows' numbering of processor types: x86_64 8664,
//   i386 386, i486 486, i586 and i686 586; any other machine 0.
// - CpuLevel: the "cpu family" of the first processor in /proc/cpuinfo.
// - CpuRevision: its "model" in the high byte and "stepping" in the low byte, as Windows gives
//   them for x86 processors. Both 0 where /proc/cpuinfo has no such lines (e.g. on ARM).
struct SystemInfo {
    std::uint32_t OsPlatformId = 0;
    std::uint32_t OsMajorVersion = 0;
    std::uint32_t OsMinorVersion = 0;
    std::uint32_t OsBuildNumber = 0;
    std::uint32_t CpuType = 0;
    std::uint16_t CpuLevel = 0;
    std::uint16_t CpuRevision = 0;
};

inline constexpr std::uint32_t kLinuxPlatformId = 0x4C;  // 'L'

// Builds the fields from the kernel release, the machine name and the text of /proc/cpuinfo.
SystemInfo MakeSystemInfo(std::string_view release, std::string_view machine,
                          std::string_view cpuinfo);

// Asks the running system (uname, /proc/cpuinfo). Fields it can't learn stay 0.
SystemInfo QuerySystemInfo();

}  // namespace kelvaro
