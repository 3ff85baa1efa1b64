// Runs the shell's tests inside the game's own application object, headless unless a platform is
// chosen.
#include <QApplication>

#include "guarded_application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Test discovery runs this program outside the test environment, so default it here.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    kelvaro::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvaro"));
    QApplication::setOrganizationName(QStringLiteral("Tovrenik"));
    // A handler's error that no test asked for fails the test at hand rather than waiting on a
    // message box.
    app.ShowError = [](const QString& text) {
        ADD_FAILURE() << "a handler failed: " << text.toStdString();
    };
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
