// Qt's own texts (the fields' and text boxes' context menus, standard buttons) in Russian, as the
// game's own texts are.
#include "qt_translation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace kelvaro {

bool InstallQtRussianTexts(QTranslator& translator, const QString& folder) {
    // The file is named in full, so the user's locale plays no part in the choice.
    return translator.load(QLatin1String(kQtRussianTexts), folder) &&
           QCoreApplication::installTranslator(&translator);
}

}  // namespace kelvaro
