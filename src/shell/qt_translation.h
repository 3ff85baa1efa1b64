// Qt's own texts (the fields' and text boxes' context menus, standard buttons) in Russian, as the
// game's own texts are.
#pragma once

#include <QString>

class QTranslator;

namespace kelvaro {

// The file of Qt's Russian texts, from the distribution's Qt translations.
inline constexpr char kQtRussianTexts[] = "qtbase_ru.qm";

// Loads kQtRussianTexts from folder (in the program, Qt's translations folder) into translator
// and installs it in the application, whatever the user's locale. Returns whether it did; without
// the file nothing is installed and Qt keeps its English texts.
bool InstallQtRussianTexts(QTranslator& translator, const QString& folder);

}  // namespace kelvaro
