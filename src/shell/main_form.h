// The main window: menu, counters and field; the game's state and its other windows.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "away_from_screen.h"
#include "minefield.h"
#include "painted_screen.h"
#include "reader_keys.h"
#include "records_file.h"
#include "rules.h"
#include "time_source.h"

class QAction;
class QMenu;
class QTimer;

namespace kelvaro {

class Bevel;
class ClientArea;
class CounterTexts;
class FieldAnnouncer;
class FieldPictureWidget;
class TAbout;
class TFormWithOptions;
class TGameRules;
class TInputName;
class TMainForm;
class TRecordsForm;

// The main window's side of the game's screen: the painting goes into the surface and the counter
// model, and each hand-over reaches the window's controls.
class MainScreen final : public PaintedScreen {
public:
    MainScreen(TMainForm& form, Minefield& field, const SourcePictures& sources);

    void RefreshField() override;
    void PrintBombs() override;
    void ShowResultBanner(Banner banner) override;
    void SetCaption(const std::string& text) override;
    void StartTimer() override;
    void StopTimer() override;
    bool TimerRunning() const override;
    void RepaintNow() override;
    void CheckNewRecord() override;
    void MinimiseApplication() override;

    TMainForm& Form;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Creates the window and runs FormCreate, which lays the first game; random lays the mines
    // for the whole run. The other windows follow with CreateSecondaryForms.
    explicit TMainForm(RandomSource& random);
    ~TMainForm() override;

    // Creates the game's other windows, in their fixed order, owned by this one.
    void CreateSecondaryForms();

    // The window's own events.
    void FormCreate();
    void FormClose();
    // Starts a new game of W x H cells (7..35 x 7..20).
    void DrawForm(std::uint8_t W, std::uint8_t H);

    // The menu.
    void NewGameItemClick();
    void NoviceItemClick();
    void DiletantItemClick();
    void ProfyItemClick();
    void UserOptionsItemClick();
    void RecordsItemClick();
    void ExitItemClick();
    void RulesItemClick();
    void AboutItemClick();

    // A won game's final time goes to the best-times table from here.
    void CheckNewRecord();

    // Esc: the game leaves the screen, its clock paused and its other windows hidden, until the
    // player restores it.
    void MinimiseTheGame();

    // The game's state, for this window and whoever tests it.
    Minefield Field;
    Records RecordsState;  // the best times, read from the file when first needed
    RandomSource& Random;
    // The moment a record is entered at; a test may stop the clock.
    std::function<std::chrono::system_clock::time_point()> Now = std::chrono::system_clock::now;
    // The time the game's waits and its clock go by, handed to each; a test may hand in its own.
    TimeSource Time;
    std::unique_ptr<MainScreen> Screen;  // from FormCreate on
    std::unique_ptr<Rules> Game;         // from FormCreate on

    // The other windows, created by CreateSecondaryForms in this order.
    TFormWithOptions* FormWithOptions = nullptr;
    TGameRules* GameRules = nullptr;
    TAbout* About = nullptr;
    TInputName* InputName = nullptr;
    TRecordsForm* RecordsForm = nullptr;

    // Menu.
    QMenu* GameItem;
    QAction* NewGameItem;
    QAction* NoviceItem;
    QAction* DiletantItem;
    QAction* ProfyItem;
    QAction* UserOptionsItem;
    QAction* RecordsItem;
    QAction* ExitItem;
    QMenu* HelpItem;
    QAction* RulesItem;
    QAction* AboutItem;

    // Controls.
    ClientArea* Client;  // the client area below the menu bar
    Bevel* UpBevel;
    Bevel* BigBevel;
    FieldPictureWidget* FieldPicture;
    // The game clock's ticks, one each 100 ms of Time. GameTimer is the timer they wake by,
    // active exactly while the clock runs.
    Ticks* Clock;
    QTimer* GameTimer;
    std::unique_ptr<CounterTexts> CounterNames;  // the counters and the result, for a screen reader
    // Whether a screen reader's modifier is held, for the announcer, which keeps the reader's keys
    // from the field.
    ReaderModifier ReaderKeys;
    // What the field tells a screen reader; told by the field picture and the rules. Made after
    // CounterNames, which it tells the result through, so it goes first.
    std::unique_ptr<FieldAnnouncer> Announcer;

    // Shows an error to the user; a test may catch it instead.
    std::function<void(const QString&)> ShowError;

    // The game away from the screen and back: Esc, minimise and restore.
    AwayFromScreen* Away;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void BuildControls();
    void CheckDifficulty(QAction* item);
    // Plays mode on its own size, its menu item checked.
    void SetDifficulty(std::int32_t mode);
    QAction* ItemOfMode(std::int32_t mode) const;
    void KeepOnScreen();
    void MenuClosed();

    bool FirstShowing = true;
    bool Closed = false;
};

}  // namespace kelvaro
