// The data folder where the game keeps its records when it is started from the desktop menu.
#pragma once

#include <filesystem>
#include <string>

namespace kelvaro {

// The command-line option that sends the records to the data folder; the desktop entry passes it.
inline constexpr char kDataFolderOption[] = "--data-folder";

// The game's own folder under the user's data home: $XDG_DATA_HOME/Kelvaro where that is set to
// an absolute path, otherwise $HOME/.local/share/Kelvaro. Either variable may be null. Empty when
// neither gives an absolute path.
std::filesystem::path DataFolder(const char* xdgDataHome, const char* home);

// Makes the folder (and any missing folder on its path, each with mode 0700, which the umask may
// narrow) and changes the current directory to it, so that the records file is read and written
// there. Returns an empty text on success, else why it failed; the current directory is then
// unchanged.
std::string EnterDataFolder(const std::filesystem::path& folder);

}  // namespace kelvaro
