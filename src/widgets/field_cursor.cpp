// The keyboard's cell on the field and what the keys do there.
#include "field_cursor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>

#include "window_system.h"

namespace kelvaro {

namespace {

// Carries a key press through three stages: key to FieldCommand, command to a new cursor cell,
// command to the mouse clicks it stands for. FieldPictureWidget passes the same command to Move
// and then to MouseStepsFor, so each of them ignores the kinds meant for the other. Move has to
// come first, because it pulls the cursor inside the field before the state of its cell is read.
// The painting at the end works only from the cell and palette it is handed and changes no cursor
// state.
constexpr int kSoftSignKey = 0x042C;       // the code Qt gives the M key on a Russian layout
constexpr quint32 kXkbScanCodeM = 58;      // the M key's keycode on X11 and Wayland
constexpr quint32 kWindowsScanCodeM = 50;  // and its scan code on Windows

// Tries the surest evidence first: the key code, then the typed letter, then the key's physical
// place.
bool IsMarkLetter(int key, quint32 nativeScanCode, const QString& text, const QString& platform) {
    if (key == Qt::Key_M || key == kSoftSignKey) {
        return true;
    }
    if (text == QStringLiteral("ь") || text == QStringLiteral("Ь")) {
        return true;
    }
    // The key's place stands for M only where the key types a letter of another script, as on a
    // Greek or Ukrainian layout; on a Latin layout it may be another sign (the comma on AZERTY).
    const bool otherScript =
        text.size() == 1 && text[0].isLetter() && text[0].script() != QChar::Script_Latin;
    // Text that is empty or longer than one character fails here too, so a key that types nothing
    // is not taken for M by its place alone.
    if (nativeScanCode == 0 || !otherScript) {
        return false;
    }
    // Scan codes are numbered differently on each platform: 50 is M on Windows but another key
    // under X11, so the number means nothing without the platform name.
    if (const WindowSystem system = WindowSystemOf(platform.toStdString());
        system == WindowSystem::X11 || system == WindowSystem::Wayland) {
        return nativeScanCode == kXkbScanCodeM;
    }
    return platform == QStringLiteral("windows") && nativeScanCode == kWindowsScanCodeM;
}

FieldCommand Moving(int dx, int dy) {
    return {FieldCommand::Kind::Move, dx, dy};
}

FieldCommand Plain(FieldCommand::Kind what) {
    return {what};
}

FieldCommand Marking(std::uint8_t mark) {
    return {FieldCommand::Kind::SetMark, 0, 0, mark};
}

}  // namespace

std::optional<FieldCommand> FieldCommandOf(int key, Qt::KeyboardModifiers modifiers,
                                           quint32 nativeScanCode, const QString& text,
                                           const QString& platform) {
    // Shift and the keypad flag are not in this mask, so a capital M and the keypad's digits still
    // reach the switch.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return std::nullopt;
    }
    using Kind = FieldCommand::Kind;
    switch (key) {
        case Qt::Key_Left:
            return Moving(-1, 0);
        case Qt::Key_Right:
            return Moving(1, 0);
        case Qt::Key_Up:
            return Moving(0, -1);
        case Qt::Key_Down:
            return Moving(0, 1);
        case Qt::Key_Home:
            return Plain(Kind::RowStart);
        case Qt::Key_End:
            return Plain(Kind::RowEnd);
        case Qt::Key_PageUp:
            return Plain(Kind::ColumnStart);
        case Qt::Key_PageDown:
            return Plain(Kind::ColumnEnd);
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return Plain(Kind::Open);
        case Qt::Key_Menu:
            return Plain(Kind::NextMark);
        case Qt::Key_1:
            return Marking(kMini);
        case Qt::Key_2:
            return Marking(kMid);
        case Qt::Key_3:
            return Marking(kBig);
        case Qt::Key_0:
        case Qt::Key_Delete:
            return Marking(kClosed);
        default:
            break;
    }
    // Runs only after the switch has found no fixed key, so the layout guesswork cannot override a
    // digit or an arrow.
    if (IsMarkLetter(key, nativeScanCode, text, platform)) {
        return Plain(Kind::NextMark);
    }
    return std::nullopt;
}

std::optional<FieldCommand> FieldCommandOf(const QKeyEvent& event) {
    return FieldCommandOf(event.key(), event.modifiers(), event.nativeScanCode(), event.text(),
                          QGuiApplication::platformName());
}

std::vector<MouseStep> MouseStepsFor(const FieldCommand& command, std::uint8_t state) {
    // A press reports its own button as held and the release reports none. HeldButtons is filled
    // for left and right only, so a middle click leaves both flags false.
    const auto click = [](MouseButton button) {
        HeldButtons held;
        held.Left = button == MouseButton::Left;
        held.Right = button == MouseButton::Right;
        return std::vector<MouseStep>{{true, button, held}, {false, button, {}}};
    };
    switch (command.What) {
        case FieldCommand::Kind::Open:
            return click(state == kOpened ? MouseButton::Middle : MouseButton::Left);
        case FieldCommand::Kind::NextMark:
            return click(MouseButton::Right);
        case FieldCommand::Kind::SetMark: {
            // An opened cell has no mark to cycle through, so no clicks are sent.
            if (state == kOpened) {
                return {};
            }
            std::vector<MouseStep> steps;
            // Counts the steps forward in the cycle, taking the four states as consecutive
            // numbers. From mid to mini the difference is -1, and (-1 + 4) % 4 gives 3 clicks:
            // big, none, mini. Without the 4 the remainder would be negative and the loop would
            // not run. Asking for the mark already there gives 0 clicks.
            const int clicks = (command.Mark - state + 4) % 4;
            for (int i = 0; i < clicks; ++i) {
                const auto one = click(MouseButton::Right);
                steps.insert(steps.end(), one.begin(), one.end());
            }
            return steps;
        }
        default:
            return {};
    }
}

void FieldCursor::Move(const FieldCommand& command, int width, int height) {
    switch (command.What) {
        case FieldCommand::Kind::Move:
            // This may step one cell off the field; the Clamp at the end brings it back, so X = 1
            // moved left becomes 0 and then 1 again, with no wrapping.
            X += command.Dx;
            Y += command.Dy;
            break;
        case FieldCommand::Kind::RowStart:
            X = 1;
            break;
        case FieldCommand::Kind::RowEnd:
            X = width;
            break;
        case FieldCommand::Kind::ColumnStart:
            Y = 1;
            break;
        case FieldCommand::Kind::ColumnEnd:
            Y = height;
            break;
        // Acting commands keep the cursor's place but still go through Clamp.
        default:
            break;
    }
    Clamp(width, height);
}

void FieldCursor::Clamp(int width, int height) {
    // The inner max keeps the upper bound from falling below 1, since std::clamp is undefined when
    // its bounds cross. A field of width 0 therefore leaves X at 1.
    X = std::clamp(X, 1, std::max(1, width));
    Y = std::clamp(Y, 1, std::max(1, height));
}

void PaintFieldCursor(QPainter& painter, int x, int y, const QPalette& palette) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Edges are rounded as absolute positions, not as sizes added up, so rounding errors do not
    // grow across the field.
    const auto device = [ratio](int logical) {
        return static_cast<int>(std::lround(logical * ratio));
    };
    // Never thinner than one device pixel. At a ratio of 1.25 the 2-pixel band becomes 3 device
    // pixels and the 1-pixel line stays 1.
    const auto thick = [ratio](int logical) {
        return std::max(1, static_cast<int>(std::lround(logical * ratio)));
    };
    // The frame's outer edge, in device pixels.
    const int left = device((x - 1) * kCellPixels + 2);
    const int top = device((y - 1) * kCellPixels + 2);
    const int right = device(x * kCellPixels - 2);
    const int bottom = device(y * kCellPixels - 2);
    const int band = thick(2);
    const int line = thick(1);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Undoes the device's own scaling, so that one painter unit is one device pixel and the whole
    // numbers above land exactly on the pixel grid.
    painter.scale(1 / ratio, 1 / ratio);
    // Right and bottom are exclusive. The two side strips start below the top strip and stop above
    // the bottom one, so no corner is painted twice.
    const auto frame = [&painter](int l, int t, int r, int b, int w, const QColor& colour) {
        painter.fillRect(QRectF(l, t, r - l, w), colour);
        painter.fillRect(QRectF(l, b - w, r - l, w), colour);
        painter.fillRect(QRectF(l, t + w, w, b - t - 2 * w), colour);
        painter.fillRect(QRectF(r - w, t + w, w, b - t - 2 * w), colour);
    };
    frame(left, top, right, bottom, band, palette.color(QPalette::Highlight));
    // Inset by the band's thickness on each side, so the thin line touches the highlight frame
    // without covering it.
    frame(left + band, top + band, right - band, bottom - band, line,
          palette.color(QPalette::HighlightedText));
    painter.restore();
}

}  // namespace kelvaro
