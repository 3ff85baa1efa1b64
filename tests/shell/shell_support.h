// The shell tests' main window: settings in a temporary place, real mouse and key input.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bevel.h"
#include "client_area.h"
#include "fake_screen.h"
#include "field_picture.h"
#include "guarded_application.h"
#include "main_form.h"

namespace kelvaro::test {

// Puts the settings store of every QSettings made from now on into a fresh folder.
class SettingsPlace {
public:
    SettingsPlace() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.path());
    }

    // The store's file, where QSettings keeps "Mode" and "Size" for this organisation and game.
    QString File() const { return Dir.filePath(QStringLiteral("Tovrenik/Kelvaro.conf")); }

    // Writes the store's text as it would lie on disk.
    void Write(const QByteArray& text) const {
        QDir().mkpath(Dir.filePath(QStringLiteral("Tovrenik")));
        QFile file(File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir Dir;
};

// Two mini mines in the bottom right corner of a novice field; a click at (1, 1) opens the rest
// and marking both wins.
inline const std::vector<std::string> kTwoMines = {
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "........",  //
    "......11",
};

// Lays the mines of the field in play from rows of text (see LayMines) and redraws the counters;
// the rows must match the field's size.
inline void LayMines(TMainForm& form, const std::vector<std::string>& rows) {
    ASSERT_EQ(rows.size(), form.Field.FieldHeight);
    ASSERT_EQ(rows.front().size(), form.Field.FieldWidth);
    LayMines(form.Field, rows);
    form.Screen->PrintBombs();
}

// Runs act once the window shows, for windows that show modally inside the event that opened
// them. Stops looking when it goes out of scope.
class WhenShown {
public:
    WhenShown(QWidget* window, std::function<void()> act) {
        QObject::connect(&Poll, &QTimer::timeout, [this, window, act = std::move(act)] {
            if (window->isVisible()) {
                Poll.stop();
                Seen = true;
                act();
            }
        });
        Poll.start(0);
    }
    bool Seen = false;

private:
    QTimer Poll;
};

// The time of the main window's waits and of its clock, handed in: from the moment it is handed
// in it stands still until the test moves it on. It goes before the main window.
class HandedTime {
public:
    explicit HandedTime(TimeSource& time) : Time(time), Kept(time.Now), At(time.Now()) {
        time.Now = [this] { return At; };
    }
    // The time of the game away from the screen, which is the main window's.
    explicit HandedTime(AwayFromScreen& away) : HandedTime(away.Time) {}
    ~HandedTime() { Time.Now = Kept; }
    HandedTime(const HandedTime&) = delete;
    HandedTime& operator=(const HandedTime&) = delete;

    // Moves the clock on, lets the waits that ended do their part and the game clock tick where a
    // tick came due (one at most, as at a wake of its timer), and the events that follow be
    // handled.
    void Pass(std::chrono::milliseconds span) {
        At += span;
        Time.TimeGoesBy();
        QTest::qWait(10);
    }

private:
    TimeSource& Time;
    std::function<std::chrono::milliseconds()> Kept;
    std::chrono::milliseconds At;
};

// A shown main window with its other windows and the mouse and keys as a user gives them.
struct Window {
    Window() : Form(std::make_unique<TMainForm>(Random)) {
        Form->CreateSecondaryForms();
        Form->ShowError = [this](const QString& text) { Errors.push_back(text); };
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    QWindow* Handle() const { return Form->windowHandle(); }

    // Brings the main window forward, as a click on it does, so that its keys reach it.
    void Activate() {
        Form->windowHandle()->requestActivate();
        EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == Form.get(); }));
    }

    // The centre of cell (x, y) in the window's coordinates.
    QPoint Cell(int x, int y) const {
        return Form->FieldPicture->mapTo(Form.get(), QPoint(Px(x), Px(y)));
    }

    void Press(Qt::MouseButton button, QPoint at) { QTest::mousePress(Handle(), button, {}, at); }
    void Release(Qt::MouseButton button, QPoint at) {
        QTest::mouseRelease(Handle(), button, {}, at);
    }
    void Click(Qt::MouseButton button, int x, int y) {
        Press(button, Cell(x, y));
        Release(button, Cell(x, y));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Handle(), key, modifiers);
    }
    // Moves the keyboard's cursor to cell (x, y) from wherever it is, with the keys.
    void GoTo(int x, int y) {
        Key(Qt::Key_Home);
        Key(Qt::Key_PageUp);
        for (int i = 1; i < x; ++i) {
            Key(Qt::Key_Right);
        }
        for (int i = 1; i < y; ++i) {
            Key(Qt::Key_Down);
        }
    }
    void Mark(int x, int y, std::uint8_t mark) {
        for (int i = 0; i < 4 && Form->Field.StateGrid(x, y) != mark; ++i) {
            Click(Qt::RightButton, x, y);
        }
    }

    ScriptedRandom Random;
    std::unique_ptr<TMainForm> Form;
    std::vector<QString> Errors;
};

// While it lives, catches what the application tells of a handler's error, which every other test
// takes for a failure.
class HandlerErrors {
public:
    HandlerErrors() : App(dynamic_cast<GuardedApplication*>(QCoreApplication::instance())) {
        if (App == nullptr) {
            ADD_FAILURE() << "the tests run without the game's application object";
            return;
        }
        Shown = App->ShowError;
        App->ShowError = [this](const QString& text) { Told << text; };
    }
    ~HandlerErrors() {
        if (App != nullptr) {
            App->ShowError = Shown;
        }
    }
    HandlerErrors(const HandlerErrors&) = delete;
    HandlerErrors& operator=(const HandlerErrors&) = delete;

    QStringList Told;

private:
    GuardedApplication* App;
    std::function<void(const QString&)> Shown;
};

}  // namespace kelvaro::test
