// The one narrow way from the rules to the screen, the clock, the window and the records.
#pragma once

#include <cstdint>
#include <string>

namespace kelvaro {

// Colours handed to TintMineBackground, packed 0x00BBGGRR in 16 bits (blue is always 0).
inline constexpr std::uint16_t kRightMarkColour = 0x8000;  // green RGB(0, 128, 0)
inline constexpr std::uint16_t kWrongMarkColour = 0x00FF;  // red RGB(255, 0, 0)
inline constexpr std::uint16_t kFatalCellColour = 0xFFFF;  // yellow RGB(255, 255, 0)

enum class Banner { Win, Lose };

// Everything the rules ask of the world outside them. The main window implements it; tests use
// a recording fake. Cell coordinates are 1-based and always lie inside the current field.
class GameScreen {
public:
    virtual ~GameScreen() = default;

    // Painting into the off-screen field surface; nothing shows until RefreshField.
    // SetCellMark paints the closed tile (mark 0) or the mine picture of kind 1..3; the rules
    // have stored the mark in StateGrid already. Any other mark paints nothing.
    virtual void SetCellMark(int x, int y, std::uint8_t mark) = 0;
    // The opened tile and, for power 1..24, its number.
    virtual void PaintOpenedCell(int x, int y, std::uint8_t power) = 0;
    // Recolours the background of the cell's 15 x 15 mine box (colour as above).
    virtual void TintMineBackground(int x, int y, std::uint16_t colour) = 0;
    // A red cross over a false mark.
    virtual void CrossOutCell(int x, int y) = 0;
    // Hands the surface to the field picture.
    virtual void RefreshField() = 0;

    // Recounts the marks into the counters and redraws the counters that changed.
    virtual void PrintBombs() = 0;
    // Hides the counters and shows the win or loss banner in their place.
    virtual void ShowResultBanner(Banner banner) = 0;
    // The main window's caption, UTF-8.
    virtual void SetCaption(const std::string& text) = 0;

    // The 100 ms game timer.
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;
    virtual bool TimerRunning() const = 0;

    // The main window carries out its pending repaint at once.
    virtual void RepaintNow() = 0;
    // Offers the final time of a won game to the best-times table.
    virtual void CheckNewRecord() = 0;
    // Minimises the whole application.
    virtual void MinimiseApplication() = 0;
};

// Uniform integers for the mine layout, handed in so that a test can lay a chosen field.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniform integer in 0..n-1, n >= 1.
    virtual int Below(int n) = 0;
};

}  // namespace kelvaro
