// The two settings kept between runs: the difficulty and the custom field size.
#pragma once

#include <QSettings>
#include <QString>

#include <cstdint>
#include <optional>

#include "minefield.h"

namespace kelvaro {

// Names of the two values in the settings store.
inline constexpr char kModeKey[] = "Mode";
// CustomWidth * 256 + CustomHeight: bits 8..15 the width, bits 0..7 the height; bits 16..31 are
// written as 0 and ignored when read.
inline constexpr char kSizeKey[] = "Size";

// A stored value as the 32-bit word it stands for, or nothing when it is absent or is not a whole
// number in the range of a 32-bit integer (signed or unsigned). The text is converted by hand:
// a variant conversion would silently cut "3.7" or "99999999999" down to something in range.
std::optional<std::uint32_t> ReadDword(const QSettings& settings, const char* key);

// Reads the difficulty and the custom size into the field. GameMode becomes 1 first; a "Mode"
// outside 0..3 becomes 1; the width and height bytes of "Size" are clamped to 7..35 and 7..20;
// without "Size" the custom size is 21 x 14. With no store at all only GameMode changes.
void ReadSettings(Minefield& field, const QSettings& settings);

// Writes "Mode" and "Size" and flushes the store. Returns the name of the value that could not be
// written, or nothing when both are stored.
std::optional<QString> WriteSettings(const Minefield& field, QSettings& settings);

// The error text for a value that could not be written.
QString SettingsWriteError(const QString& valueName);

}  // namespace kelvaro
