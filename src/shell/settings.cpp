// Reading and writing the difficulty and the custom field size.
#include "settings.h"

#include <algorithm>

namespace kelvaro {

namespace {

constexpr std::uint8_t kDefaultCustomWidth = 21;
constexpr std::uint8_t kDefaultCustomHeight = 14;

}  // namespace

std::optional<std::uint32_t> ReadDword(const QSettings& settings, const char* key) {
    if (!settings.contains(QString::fromLatin1(key))) {
        return std::nullopt;
    }
    const QVariant value = settings.value(QString::fromLatin1(key));
    // A list or a map has no single text; it is no number either.
    if (value.metaType().id() == QMetaType::QStringList ||
        value.metaType().id() == QMetaType::QVariantList ||
        value.metaType().id() == QMetaType::QVariantMap) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok, 10);
    if (!ok || number < INT32_MIN || number > static_cast<qlonglong>(UINT32_MAX)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
}

void ReadSettings(Minefield& field, const QSettings& settings) {
    field.GameMode = kNoviceMode;
    if (settings.childKeys().isEmpty() && settings.childGroups().isEmpty()) {
        return;  // no store yet: the custom size keeps what it holds
    }
    if (const auto mode = ReadDword(settings, kModeKey)) {
        field.GameMode = static_cast<std::int32_t>(*mode);
    }
    if (field.GameMode > kProfyMode || field.GameMode < kCustomMode) {
        field.GameMode = kNoviceMode;
    }
    if (const auto size = ReadDword(settings, kSizeKey)) {
        const auto width = static_cast<std::uint8_t>(*size >> 8);
        const auto height = static_cast<std::uint8_t>(*size);
        field.CustomWidth = std::clamp<std::uint8_t>(width, kMinWidth, kMaxWidth);
        field.CustomHeight = std::clamp<std::uint8_t>(height, kMinHeight, kMaxHeight);
    } else {
        field.CustomWidth = kDefaultCustomWidth;
        field.CustomHeight = kDefaultCustomHeight;
    }
}

std::optional<QString> WriteSettings(const Minefield& field, QSettings& settings) {
    settings.setValue(QString::fromLatin1(kModeKey), field.GameMode);
    settings.setValue(QString::fromLatin1(kSizeKey), field.CustomWidth * 256 + field.CustomHeight);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        // The store is written whole, so the first value is the one that failed.
        return QString::fromLatin1(kModeKey);
    }
    return std::nullopt;
}

QString SettingsWriteError(const QString& valueName) {
    return QStringLiteral("Failed to set data for '%1'").arg(valueName);
}

}  // namespace kelvaro
