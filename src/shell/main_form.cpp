// The main window: start-up, the menu, a new game, the window's size and place, close.
#include "main_form.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <utility>

#include "accessible_factory.h"
#include "bevel.h"
#include "client_area.h"
#include "counter_texts.h"
#include "field_announcer.h"
#include "field_picture.h"
#include "form_style.h"
#include "help_windows.h"
#include "options_dialog.h"
#include "placement.h"
#include "records_windows.h"
#include "settings.h"
#include "window_system.h"
#include "x11_server.h"

namespace kelvaro {

namespace {

constexpr std::chrono::milliseconds kTimerInterval{100};  // one tenth of GameTime
constexpr int kUpBevelHeight = 33;
constexpr int kFieldLeft = 5;  // FieldPicture's place in the client area
constexpr int kFieldTop = 40;

// Client area for a field of W x H cells.
QSize ClientSizeFor(int W, int H) {
    return {ClientWidthFor(W), H * kCellPixels + 45};
}

}  // namespace

MainScreen::MainScreen(TMainForm& form, Minefield& field, const SourcePictures& sources)
    : PaintedScreen(field, sources), Form(form) {}

void MainScreen::RefreshField() {
    PaintedScreen::RefreshField();
    Form.FieldPicture->SetPicture(FieldPicture);
}

void MainScreen::PrintBombs() {
    PaintedScreen::PrintBombs();
    Form.Client->update();
    Form.CounterNames->Update(Field, Counters);
}

void MainScreen::ShowResultBanner(Banner banner) {
    PaintedScreen::ShowResultBanner(banner);
    Form.Client->update();
    Form.CounterNames->Update(Field, Counters);
}

void MainScreen::SetCaption(const std::string& text) {
    Form.setWindowTitle(QString::fromStdString(text));
}

void MainScreen::StartTimer() {
    Form.Clock->Start();
}

void MainScreen::StopTimer() {
    Form.Clock->Stop();
}

bool MainScreen::TimerRunning() const {
    return Form.GameTimer->isActive();
}

void MainScreen::RepaintNow() {
    Form.repaint();
}

void MainScreen::CheckNewRecord() {
    Form.CheckNewRecord();
}

void MainScreen::MinimiseApplication() {
    Form.MinimiseTheGame();
}

TMainForm::TMainForm(RandomSource& random)
    : QMainWindow(nullptr, kMinimisableFrame), Random(random) {
    ShowError = [this](const QString& text) {
        QMessageBox::critical(this, QStringLiteral("Kelvaro"), text);
    };
    Away = new AwayFromScreen(
        *this, Time, [this] { Game->FormMinimize(); }, [this] { Game->FormRestore(); });
    Away->MinimiseUntold = OnWayland();
    // A Wayland compositor may give the keyboard to a window as it appears, and no client can
    // tell it not to.
    Away->NewWindowsTakeTheKeyboard = OnWayland();
    // Without a window manager on X11 no window is minimised; asked at each Esc, as one may
    // start or end while the game runs. A Wayland compositor is known by its program.
    Away->WillMinimise = [] {
        return OnWayland() ? CompositorMinimises() : std::optional<bool>(WindowManagerRuns());
    };
    // The caption is the clock: a screen reader reads it when asked, and never speaks its ticks.
    KeepNameChangesQuiet(*this);
    InstallAccessibility();
    BuildMenu();
    BuildControls();
    // The window sees every key before the control that has the focus.
    qApp->installEventFilter(this);
    FormCreate();
}

// The child widgets outlive the window's own members, which go first: nothing of theirs points at
// those while they are destroyed. The game away from the screen, which reads the window's time
// and reaches its game, goes before them.
TMainForm::~TMainForm() {
    qApp->removeEventFilter(this);
    delete std::exchange(Away, nullptr);
    FieldPicture->Listener = nullptr;
    FieldPicture->Field = nullptr;
    Client->Counters = nullptr;
    if (Game != nullptr) {
        Game->News = nullptr;
    }
}

void TMainForm::BuildMenu() {
    menuBar()->setNativeMenuBar(false);  // the menu is part of the window's fixed layout
    GameItem = menuBar()->addMenu(QStringLiteral("&Игра"));
    NewGameItem = GameItem->addAction(QStringLiteral("Новая &игра"));
    NewGameItem->setShortcut(Qt::Key_F2);
    GameItem->addSeparator();  // N3, before the difficulties
    NoviceItem = GameItem->addAction(QStringLiteral("&Новичок"));
    DiletantItem = GameItem->addAction(QStringLiteral("&Любитель"));
    ProfyItem = GameItem->addAction(QStringLiteral("&Профессионал"));
    UserOptionsItem = GameItem->addAction(QStringLiteral("Н&астройка"));
    GameItem->addSeparator();  // N1, before the records
    RecordsItem = GameItem->addAction(QStringLiteral("&Рекорды"));
    RecordsItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
    GameItem->addSeparator();  // N8, before the exit
    ExitItem = GameItem->addAction(QStringLiteral("В&ыход"));
    ExitItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));

    HelpItem = menuBar()->addMenu(QStringLiteral("&?"));
    RulesItem = HelpItem->addAction(QStringLiteral("&Правила"));
    RulesItem->setShortcut(Qt::Key_F1);
    HelpItem->addSeparator();  // N11, between the rules and About
    AboutItem = HelpItem->addAction(QStringLiteral("&О программе"));

    // A menu that closes, however it closes, gives the keys back to the field; another menu of
    // the bar opening in its place (Left, Right) keeps them.
    for (QMenu* menu : {GameItem, HelpItem}) {
        connect(menu, &QMenu::aboutToHide, this,
                [this] { QTimer::singleShot(0, this, &TMainForm::MenuClosed); });
    }

    // Plain check items: each handler sets all four marks itself.
    for (QAction* item : {NoviceItem, DiletantItem, ProfyItem, UserOptionsItem}) {
        item->setCheckable(true);
    }
    connect(NewGameItem, &QAction::triggered, this, &TMainForm::NewGameItemClick);
    connect(NoviceItem, &QAction::triggered, this, &TMainForm::NoviceItemClick);
    connect(DiletantItem, &QAction::triggered, this, &TMainForm::DiletantItemClick);
    connect(ProfyItem, &QAction::triggered, this, &TMainForm::ProfyItemClick);
    connect(UserOptionsItem, &QAction::triggered, this, &TMainForm::UserOptionsItemClick);
    connect(RecordsItem, &QAction::triggered, this, &TMainForm::RecordsItemClick);
    connect(ExitItem, &QAction::triggered, this, &TMainForm::ExitItemClick);
    connect(RulesItem, &QAction::triggered, this, &TMainForm::RulesItemClick);
    connect(AboutItem, &QAction::triggered, this, &TMainForm::AboutItemClick);
}

void TMainForm::BuildControls() {
    Client = new ClientArea(this);
    setCentralWidget(Client);
    UpBevel = new Bevel(Bevel::Shape::LoweredBox, Client);
    BigBevel = new Bevel(Bevel::Shape::LoweredBox, Client);
    FieldPicture = new FieldPictureWidget(Client);
    FieldPicture->move(kFieldLeft, kFieldTop);
    FieldPicture->Field = &Field;
    CounterNames = std::make_unique<CounterTexts>(Client);
    Announcer = std::make_unique<FieldAnnouncer>(*FieldPicture, Time, ReaderKeys);
    Announcer->TellResultsThrough(CounterNames.get());
    FieldPicture->Listener = Announcer.get();
    connect(FieldPicture, &FieldPictureWidget::MouseDown, this,
            [this](MouseButton button, HeldButtons held, int X, int Y) {
                Game->FieldPictureMouseDown(button, held, X, Y);
            });
    connect(FieldPicture, &FieldPictureWidget::MouseUp, this,
            [this](MouseButton button, HeldButtons held, int X, int Y) {
                Game->FieldPictureMouseUp(button, held, X, Y);
            });

    const auto tick = [this] { Game->TimerEvent(); };
    Clock = new Ticks(Time, kTimerInterval, tick, this);
    GameTimer = Clock->Timer;

    // The window is exactly as large as the menu bar and the client area: no resizing, no
    // maximising.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TMainForm::FormCreate() {
    // The generator was seeded once for the run by whoever handed it in; minimise and restore
    // reach the clock through changeEvent.
    for (QAction* item : {NoviceItem, DiletantItem, ProfyItem, UserOptionsItem}) {
        item->setChecked(false);
    }
    {
        const QSettings settings;
        ReadSettings(Field, settings);
    }
    const FieldSize size = SizeOfMode(Field.GameMode, Field.CustomWidth, Field.CustomHeight);
    Field.FieldWidth = size.Width;
    Field.FieldHeight = size.Height;
    ItemOfMode(Field.GameMode)->setChecked(true);
    // The bitmaps, the colour probe and the tile set in the palette's colours.
    Screen = std::make_unique<MainScreen>(*this, Field, LoadSourcePictures());
    Client->Counters = &Screen->Counters;
    Game = std::make_unique<Rules>(Field, *Screen, Random);
    Game->News = Announcer.get();  // what each action did, for a screen reader
    DrawForm(Field.FieldWidth, Field.FieldHeight);
}

void TMainForm::CreateSecondaryForms() {
    FormWithOptions = new TFormWithOptions(Field, this);
    GameRules = new TGameRules(this);
    About = new TAbout(this);
    InputName = new TInputName(RecordsState, this);
    RecordsForm = new TRecordsForm(RecordsState, this);
}

void TMainForm::FormClose() {
    Clock->Stop();
    QSettings settings;
    if (const auto failed = WriteSettings(Field, settings)) {
        ShowError(SettingsWriteError(*failed));
    }
}

void TMainForm::DrawForm(std::uint8_t W, std::uint8_t H) {
    Clock->Stop();
    Field.GameStarted = false;
    Field.FirstClick = true;
    setWindowTitle(QStringLiteral("Kelvaro"));
    // Banners hidden, counters shown, tiles rebuilt if the face colour changed, closed field.
    Screen->NewField(W, H);
    Field.FieldWidth = W;
    Field.FieldHeight = H;
    Field.GameOver = false;

    const int fieldWidth = W * kCellPixels;
    const int fieldHeight = H * kCellPixels;
    BigBevel->setGeometry(kFieldLeft - 2, kFieldTop - 2, fieldWidth + 4, fieldHeight + 4);
    UpBevel->setGeometry(kFieldLeft - 2, 0, fieldWidth + 4, kUpBevelHeight);
    Client->setFixedSize(ClientSizeFor(W, H));
    layout()->activate();  // the window takes its new size now
    Screen->Counters.PlaceCounters(Client->width());
    FieldPicture->resize(fieldWidth, fieldHeight);

    Game->NewMineField();
    FieldPicture->NewGame();
    Screen->RepaintNow();
    Screen->RefreshField();
    KeepOnScreen();
    Field.GameTime = 0;
    Client->update();
}

void TMainForm::KeepOnScreen() {
    if (!isVisible() || screen() == nullptr) {
        return;  // the first showing centres the window
    }
    const QRect screenRect = screen()->geometry();
    const QRect outer = OuterBounds(*this);
    if (outer.right() > screenRect.right() || outer.bottom() > screenRect.bottom()) {
        CentreOnScreen(*this);
    }
}

void TMainForm::CheckDifficulty(QAction* item) {
    for (QAction* each : {NoviceItem, DiletantItem, ProfyItem, UserOptionsItem}) {
        each->setChecked(each == item);
    }
}

void TMainForm::SetDifficulty(std::int32_t mode) {
    Field.GameMode = mode;
    CheckDifficulty(ItemOfMode(mode));
    const FieldSize size = SizeOfMode(mode, Field.CustomWidth, Field.CustomHeight);
    DrawForm(size.Width, size.Height);
}

QAction* TMainForm::ItemOfMode(std::int32_t mode) const {
    switch (mode) {
        case kCustomMode:
            return UserOptionsItem;
        case kDiletantMode:
            return DiletantItem;
        case kProfyMode:
            return ProfyItem;
        default:
            return NoviceItem;
    }
}

void TMainForm::NewGameItemClick() {
    DrawForm(Field.FieldWidth, Field.FieldHeight);
}

void TMainForm::NoviceItemClick() {
    SetDifficulty(kNoviceMode);
}

void TMainForm::DiletantItemClick() {
    SetDifficulty(kDiletantMode);
}

void TMainForm::ProfyItemClick() {
    SetDifficulty(kProfyMode);
}

void TMainForm::UserOptionsItemClick() {
    Field.GameMode = kCustomMode;
    CheckDifficulty(UserOptionsItem);
    CenterOverMainForm(*FormWithOptions, *this);
    FormWithOptions->exec();
    if (FormWithOptions->OptionsAccepted) {
        Field.FieldWidth = Field.CustomWidth;
        Field.FieldHeight = Field.CustomHeight;
        DrawForm(Field.FieldWidth, Field.FieldHeight);
    }
}

void TMainForm::RecordsItemClick() {
    RecordsForm->ShowRecordsWindow(Field.GameMode);
}

void TMainForm::ExitItemClick() {
    close();
}

void TMainForm::RulesItemClick() {
    GameRules->setWindowState(GameRules->windowState() & ~Qt::WindowMinimized);
    if (GameRules->isVisible()) {
        GameRules->raise();
        GameRules->activateWindow();
        return;
    }
    CenterOverMainForm(*GameRules, *this);
    GameRules->show();
}

void TMainForm::AboutItemClick() {
    About->Image1->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    About->SetLinkInk(Screen->Tiles.Legible.LinkInk);
    CenterOverMainForm(*About, *this);
    About->exec();
}

void TMainForm::CheckNewRecord() {
    kelvaro::CheckNewRecord({RecordsState, *InputName, *RecordsForm, Now(), ShowError},
                            Field.GameMode, Field.GameTime);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!Closed) {
        Closed = true;
        FormClose();
    }
    event->accept();
}

void TMainForm::changeEvent(QEvent* event) {
    // The caption is the window's name to a screen reader, and the clock's seconds live in it.
    if (event->type() == QEvent::WindowTitleChange && QAccessible::isActive()) {
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
    if (event->type() == QEvent::WindowStateChange && Game) {
        Away->StateChanged(static_cast<QWindowStateChangeEvent*>(event)->oldState(),
                           event->spontaneous());
    }
    if (event->type() == QEvent::ActivationChange && Game) {
        Away->ActivationChanged(isActiveWindow());
    }
    QMainWindow::changeEvent(event);
}

void TMainForm::MinimiseTheGame() {
    Away->Leave();
}

// Esc out of a menu leaves the menu bar holding the keys, with its title not even highlighted
// in every style: the arrows and Space would open the menu again. The field takes them back, and
// the next Esc is the game's.
void TMainForm::MenuClosed() {
    if (QApplication::activePopupWidget() != nullptr) {
        return;
    }
    QWidget* focus = focusWidget();
    if (focus == nullptr || focus == menuBar()) {
        FieldPicture->setFocus(Qt::PopupFocusReason);
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    if (FirstShowing) {
        FirstShowing = false;
        CentreOnScreen(*this);
    }
    QMainWindow::showEvent(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // After an untold minimise, a click anywhere in the window brings the player back before it
    // does what it does.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        Away->Input(*static_cast<const QMouseEvent*>(event));
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this || qobject_cast<QMenuBar*>(widget) != nullptr) {
        return false;  // another window's key, or the menu bar's own Esc out of the menu
    }
    // A key goes to the focused control first and may then climb to its parents; the window
    // looks at it once, at its first stop. No key is taken away from the control.
    const QWidget* focus = QApplication::focusWidget();
    const bool firstStop =
        focus != nullptr && focus->window() == this ? widget == focus : widget == this;
    const auto* key = static_cast<QKeyEvent*>(event);
    // A key brings the player back too, though not the repeats of one held down since before.
    if (firstStop && !key->isAutoRepeat()) {
        Away->Input(*key);
    }
    if (firstStop && key->key() == Qt::Key_Escape) {
        Game->FormKeyDown(kEscapeKey);
    }
    // The field's keys work wherever the window's keyboard is, once no menu has it.
    if (firstStop && widget != FieldPicture && FieldPicture->FieldKeyPress(*key)) {
        return true;
    }
    return false;
}

}  // namespace kelvaro
