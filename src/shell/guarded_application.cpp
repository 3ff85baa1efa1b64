// The game's application object: an exception thrown by one of its handlers never leaves Qt's
// event loop; the player is told of it and a new game starts.
#include "guarded_application.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <utility>

#include "main_form.h"
#include "minefield.h"

namespace kelvaro {

namespace {

// What a caught exception says, as the player reads it.
QString WhatOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& known) {
        return QString::fromLocal8Bit(known.what());
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
}

// Runs step; an exception from it is written to the log and goes no further.
template <typename Step>
void Contained(const char* what, Step&& step) noexcept {
    try {
        std::forward<Step>(step)();
    } catch (...) {
        try {
            qWarning("kelvaro: %s failed: %s", what,
                     qUtf8Printable(WhatOf(std::current_exception())));
        } catch (...) {
        }
    }
}

}  // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    ShowError = [](const QString& text) {
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Kelvaro"), text);
    };
    CloseForGood = [] { QCoreApplication::exit(EXIT_FAILURE); };
    Now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        Report(WhatOf(std::current_exception()));
    }
    return false;
}

// The message is not shown from inside the handler that failed, which may be painting or hold a
// mouse grab, but from the event loop.
void GuardedApplication::Report(const QString& what) {
    Contained("logging an error", [&what] {
        qWarning("kelvaro: an error the game did not foresee: %s", qUtf8Printable(what));
    });
    if (Closing) {
        return;
    }
    if (Reporting) {
        Contained("logging an error", [] {
            qWarning("kelvaro: not told: another error is being told or recovered from");
        });
        return;
    }
    if (RecoveredAt && Now() - *RecoveredAt < kRecurrenceWait) {
        Closing = true;
        Contained("logging an error", [] {
            qWarning(
                "kelvaro: the error came again right after a new game; the game closes, "
                "its records and settings kept");
        });
        // The event loop ends; should it be kept running (a test), errors are told afresh.
        QMetaObject::invokeMethod(
            this,
            [this] {
                Contained("closing after a recurring error", CloseForGood);
                Closing = false;
                RecoveredAt.reset();
            },
            Qt::QueuedConnection);
        return;
    }
    Reporting = true;
    const auto tell = [this, what] { TellAndRecover(what); };
    QMetaObject::invokeMethod(this, tell, Qt::QueuedConnection);
}

// Whatever the message box or the new game throw, the next error is told again.
void GuardedApplication::TellAndRecover(const QString& what) noexcept {
    const auto told = qScopeGuard([this]() noexcept { Reporting = false; });
    Contained("telling of an error", [this, &what] {
        if (ShowError) {
            ShowError(QStringLiteral("Ошибка: %1").arg(what));
        } else {
            qWarning("kelvaro: Ошибка: %s", qUtf8Printable(what));
        }
    });
    Contained("starting afresh after an error", [this] {
        if (Recover) {
            Recover();
        }
    });
    Contained("reading the clock", [this] { RecoveredAt = Now(); });
}

void StartAfresh(TMainForm& form) {
    Minefield& field = form.Field;
    const auto within = [](int value, int least, int most) {
        return value >= least && value <= most;
    };
    if (!within(field.FieldWidth, kMinWidth, kMaxWidth) ||
        !within(field.FieldHeight, kMinHeight, kMaxHeight)) {
        const FieldSize size = SizeOfMode(field.GameMode, field.CustomWidth, field.CustomHeight);
        field.FieldWidth = size.Width;
        field.FieldHeight = size.Height;
    }
    form.NewGameItemClick();
}

void GuardTheGame(GuardedApplication& app, TMainForm& form) {
    const QPointer<TMainForm> guarded(&form);
    // An error the game did not foresee is told over the main window, as its other errors are.
    app.ShowError = [guarded, alone = app.ShowError](const QString& text) {
        if (guarded != nullptr) {
            guarded->ShowError(text);
        } else if (alone) {
            alone(text);
        }
    };
    // Then the game starts anew, so that no step a failed handler left half-done is played on.
    app.Recover = [guarded] {
        if (guarded != nullptr) {
            StartAfresh(*guarded);
        }
    };
    // An error that comes again right after the new game ends the game: the main window closes
    // as by Exit, which keeps the settings; the records were kept as each was entered.
    app.CloseForGood = [guarded] {
        if (guarded != nullptr) {
            guarded->close();
        }
        QCoreApplication::exit(EXIT_FAILURE);
    };
}

}  // namespace kelvaro
