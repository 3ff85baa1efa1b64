// The palettes that real desktops hand a Qt program, role for role, and a way to make the
// application use one.
#pragma once

#include <QGuiApplication>
#include <QPalette>
#include <QRgb>

#include <ostream>
#include <vector>

#include "legible_colours.h"

namespace kelvaro::test {

// The grey of a classic desktop, for pictures a person looks at.
inline SystemColours ClassicColours() {
    SystemColours c;
    c.BtnFace = qRgb(192, 192, 192);
    c.BtnShadow = qRgb(128, 128, 128);
    c.BtnHighlight = qRgb(255, 255, 255);
    c.DkShadow3D = qRgb(64, 64, 64);
    c.Light3D = qRgb(223, 223, 223);
    c.Window = qRgb(192, 192, 192);
    return c;
}

// Qt's Fusion style, light; GTK's Adwaita gives a Qt program the same.
inline SystemColours FusionLightColours() {
    SystemColours c;
    c.BtnFace = qRgb(0xef, 0xef, 0xef);
    c.BtnShadow = qRgb(0x9f, 0x9f, 0x9f);
    c.BtnHighlight = qRgb(0xff, 0xff, 0xff);
    c.DkShadow3D = qRgb(0x76, 0x76, 0x76);
    c.Light3D = qRgb(0xca, 0xca, 0xca);
    c.Window = qRgb(0xef, 0xef, 0xef);
    return c;
}

// The "darker" scheme of qt6ct (colors/darker.conf): the window darker than the buttons, and a
// Shadow role lighter than the face.
inline SystemColours DarkerColours() {
    SystemColours c;
    c.BtnFace = qRgb(0x42, 0x42, 0x45);
    c.BtnShadow = qRgb(0x30, 0x2f, 0x2e);
    c.BtnHighlight = qRgb(0x97, 0x97, 0x97);
    c.DkShadow3D = qRgb(0xe7, 0xe4, 0xe0);
    c.Light3D = qRgb(0x5e, 0x5c, 0x5b);
    c.Window = qRgb(0x22, 0x20, 0x20);
    return c;
}

// GTK's Adwaita dark, as the GTK platform theme hands it to Qt: every edge within 1.5 : 1 of the
// face.
inline SystemColours AdwaitaDarkColours() {
    SystemColours c;
    c.BtnFace = qRgb(0x32, 0x32, 0x32);
    c.BtnShadow = qRgb(0x21, 0x21, 0x21);
    c.BtnHighlight = qRgb(0x4b, 0x4b, 0x4b);
    c.DkShadow3D = qRgb(0x19, 0x19, 0x19);
    c.Light3D = qRgb(0x2a, 0x2a, 0x2a);
    c.Window = qRgb(0x32, 0x32, 0x32);
    return c;
}

struct DesktopPalette {
    const char* Name;
    SystemColours Colours;
    bool Light;  // already legible as it is, so drawn exactly as it always was
};

// A palette goes by its name in the tests' output.
inline void PrintTo(const DesktopPalette& palette, std::ostream* out) {
    *out << palette.Name;
}

inline std::vector<DesktopPalette> DesktopPalettes() {
    return {{"Fusion light", FusionLightColours(), true},
            {"classic grey", ClassicColours(), true},
            {"darker", DarkerColours(), false},
            {"Adwaita dark", AdwaitaDarkColours(), false}};
}

// Makes the application palette carry the colours in the roles the tile set reads; the window
// takes the face colour when the colours name none.
inline void UsePalette(const SystemColours& c) {
    QPalette palette;
    const auto set = [&](QPalette::ColorRole role, QRgb rgb) {
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, role, QColor::fromRgb(rgb));
        }
    };
    set(QPalette::Button, c.BtnFace);
    set(QPalette::Dark, c.BtnShadow);
    set(QPalette::Light, c.BtnHighlight);
    set(QPalette::Shadow, c.DkShadow3D);
    set(QPalette::Midlight, c.Light3D);
    set(QPalette::Window, c.Window.value_or(c.BtnFace));
    QGuiApplication::setPalette(palette);
}

}  // namespace kelvaro::test
