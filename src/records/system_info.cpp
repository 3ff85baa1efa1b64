// The writer's system and processor as the records file's header records them.
#include "system_info.h"

#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace kelvaro {
namespace {

// Reads a decimal number at the start of text and steps past it; 0 if there is none.
std::uint32_t TakeNumber(std::string_view& text) {
    std::uint32_t value = 0;
    // The conversion takes digits only, with no sign or leading blank. A number too large for 32
    // bits is also an error, so it gives 0 and leaves the text where it was.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) {
        return 0;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// The number after "key<blanks>:" on a line of the first processor's block, or 0.
std::uint32_t CpuInfoValue(std::string_view cpuinfo, std::string_view key) {
    while (!cpuinfo.empty()) {
        // Without a newline, find gives npos, and the minimum turns that into the rest of the
        // text. The second minimum stops the step past the newline from going beyond the end of
        // such a last line.
        const std::size_t eol = std::min(cpuinfo.find('\n'), cpuinfo.size());
        std::string_view line = cpuinfo.substr(0, eol);
        cpuinfo.remove_prefix(std::min(eol + 1, cpuinfo.size()));
        if (line.empty()) {
            break;  // the end of the first processor's block
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
            name.remove_suffix(1);
        }
        // The whole name has to match once its padding is gone, so "model" is not taken from the
        // "model name" line.
        if (name != key) {
            continue;
        }
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        return TakeNumber(value);
    }
    return 0;
}

}  // namespace

SystemInfo MakeSystemInfo(std::string_view release, std::string_view machine,
                          std::string_view cpuinfo) {
    SystemInfo info;
    info.OsPlatformId = kLinuxPlatformId;
    std::array<std::uint32_t*, 3> versions = {&info.OsMajorVersion, &info.OsMinorVersion,
                                              &info.OsBuildNumber};
    for (std::size_t i = 0; i < versions.size(); ++i) {
        if (i > 0) {
            if (release.empty() || release.front() != '.') {
                break;
            }
            release.remove_prefix(1);
        }
        // TakeNumber gives 0 both for a real 0 and for no number; only the unchanged length tells
        // them apart. For "6..3" the loop ends at the second dot, so the 3 does not land in
        // OsBuildNumber.
        const std::size_t before = release.size();
        *versions[i] = TakeNumber(release);
        if (release.size() == before) {
            break;
        }
    }
    if (machine == "x86_64") {
        info.CpuType = 8664;
    } else if (machine == "i386") {
        info.CpuType = 386;
    } else if (machine == "i486") {
        info.CpuType = 486;
    } else if (machine == "i586" || machine == "i686") {
        info.CpuType = 586;
    }
    info.CpuLevel = static_cast<std::uint16_t>(CpuInfoValue(cpuinfo, "cpu family"));
    // Both parts are cut to one byte so that neither spills into the other: model 158 and stepping
    // 10 give 0x9E0A.
    const std::uint32_t model = CpuInfoValue(cpuinfo, "model") & 0xFF;
    const std::uint32_t stepping = CpuInfoValue(cpuinfo, "stepping") & 0xFF;
    info.CpuRevision = static_cast<std::uint16_t>((model << 8) | stepping);
    return info;
}

SystemInfo QuerySystemInfo() {
    utsname names{};
    std::string release;
    std::string machine;
    // If uname fails, both strings stay empty, which leaves the version numbers and CpuType at 0.
    if (uname(&names) == 0) {
        release = names.release;
        machine = names.machine;
    }
    std::ostringstream cpuinfo;
    if (std::ifstream file("/proc/cpuinfo"); file) {
        cpuinfo << file.rdbuf();
    }
    // The temporary string lives until the call returns. That is long enough, because the result
    // holds numbers only and no view into the text.
    return MakeSystemInfo(release, machine, cpuinfo.str());
}

}  // namespace kelvaro
