// What the field tells a screen reader as it happens, and what it last told.
#pragma once

#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>

#include "cell_words.h"
#include "field_picture.h"
#include "game_news.h"
#include "time_source.h"

namespace kelvaro {

class CounterTexts;
class ReaderModifier;

// Tells the cursor's cell as it moves and changes, each key's action once with what it did, and
// the result as the rules tell it. A screen reader may drop a change of a cell's name; a changed
// cell is therefore told as a new cell (a new interface in the same place) that takes the focus,
// so that it is read in full, with the news of the action as its description. Nothing is told
// while no screen reader listens. It listens to the field picture and to the rules; the main
// window owns it and hands it to both, and hands it the time its wait goes by and the screen
// reader's modifier. The field and the modifier outlive it.
class FieldAnnouncer final : public GameNews, public FieldPictureListener {
public:
    FieldAnnouncer(FieldPictureWidget& field, TimeSource& time, ReaderModifier& modifier);

    // The result's notifications go there.
    void TellResultsThrough(CounterTexts* results) { Results = results; }

    // From the field picture.
    void CursorMoved() override;     // the cursor's cell becomes the focus
    void PictureChanged() override;  // the cursor's cell may read differently now
    void NewGame() override;         // the table has a new size and new cells
    void FocusTaken() override;      // the field got the keyboard: its cell follows, see below
    bool KeepsKey(const QKeyEvent& event) override;  // a running screen reader's keys

    // While a screen reader may run, the cursor's cell waits after the field took the keyboard
    // until the reader has presented the field itself, its name and size: a reader that finds the
    // cell's focus queued behind the field's presents the newest one alone, and one that gets the
    // field's focus and its loss together speaks neither. The reader asks the table its size as
    // it presents it; the cell follows kCellAfterPresenting after its last question, whenever that
    // comes, so that the reader's speed never turns the order round. A reader that asks nothing
    // (one that knew the size already) has the cell after kCellUnasked.
    void FieldPresented();
    static constexpr std::chrono::milliseconds kCellAfterPresenting{300};
    static constexpr std::chrono::milliseconds kCellUnasked{3000};
    // Tells the cell that waits after FocusTaken once its time has come, by the time handed in.
    // Its own timer calls it at the wait's end, and so does the time as it goes by.
    void TimeGoesBy();
    // A key acts on the cursor's cell: the clicks it makes are told once, when they are all done,
    // with what they did beyond the cell's look. ActionEnds never throws.
    void ActionStarts() override;
    void ActionEnds() noexcept override;

    // What the last key did, read as the description of cell (x, y) until the cursor moves.
    QString NewsFor(int x, int y) const;

    // From the rules.
    void CellsOpened(int count) override;
    void MarkChanged(int x, int y, std::uint8_t from, std::uint8_t to) override;
    void GameWon() override;
    void GameLost(int x, int y) override;

private:
    bool CursorInField() const;
    void TellCursorCell();
    void TellChangedCell(const QString& news);
    void TellAction();
    void Forget();

    FieldPictureWidget& Field;
    TimeSource& Time;
    ReaderModifier& Modifier;
    CounterTexts* Results = nullptr;
    // The cursor's cell and its name as last told, to tell a change of it.
    int ToldX = 0;
    int ToldY = 0;
    QString ToldName;
    // What the last key did, and the cell it did it on; (0, 0) when there is nothing to tell.
    int NewsX = 0;
    int NewsY = 0;
    QString News;
    // A key's action under way, and what the rules told of it so far.
    bool Acting = false;
    ActionFacts Facts;
    // Counts the cells told, so that a cell waiting for its turn after FocusTaken is dropped when
    // another was told meanwhile.
    unsigned FocusRound = 0;
    // The cell waiting after FocusTaken: when it is due, by Time, and the round it waits in;
    // whether a reader was there to ask the field's size.
    std::optional<std::chrono::milliseconds> CellDue;
    unsigned CellRound = 0;
    bool CellAwaitsReader = false;
    QTimer Wake;  // at CellDue
};

}  // namespace kelvaro
