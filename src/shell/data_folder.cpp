// The data folder where the game keeps its records when it is started from the desktop menu.
#include "data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace kelvaro {

namespace {

constexpr char kFolderName[] = "Kelvaro";

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

}  // namespace

std::filesystem::path DataFolder(const char* xdgDataHome, const char* home) {
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    if (IsAbsolute(xdgDataHome)) {
        return std::filesystem::path(xdgDataHome) / kFolderName;
    }
    if (IsAbsolute(home)) {
        return std::filesystem::path(home) / ".local" / "share" / kFolderName;
    }
    return {};
}

std::string EnterDataFolder(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return "neither XDG_DATA_HOME nor HOME names an absolute folder";
    }
    // Each missing folder on the path is made for this user alone (0700), as the base directory
    // rules ask; a folder that is there already keeps its mode.
    std::filesystem::path made;
    for (const std::filesystem::path& part : folder) {
        made /= part;
        if (mkdir(made.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
            return std::generic_category().message(errno);
        }
    }
    std::error_code error;
    std::filesystem::current_path(folder, error);
    if (error) {
        return error.message();
    }
    return {};
}

}  // namespace kelvaro
