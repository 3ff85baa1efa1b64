// Colours as the game writes them, packed 0x00BBGGRR, and their one conversion into image pixels.
#pragma once

#include <QRgb>

#include <cstdint>

namespace kelvaro {

// A 24-bit colour packed 0x00BBGGRR: the low byte is red, the next green, the next blue; the top
// byte is unused. Every fixed colour of the game is written this way.
using ColorRef = std::uint32_t;

inline constexpr ColorRef kWhite = 0x00FFFFFF;  // RGB(255, 255, 255)
inline constexpr ColorRef kLime = 0x0000FF00;   // RGB(0, 255, 0), the key of the mine pictures
inline constexpr ColorRef kBlack = 0x00000000;  // RGB(0, 0, 0)
inline constexpr ColorRef kRed = 0x000000FF;    // RGB(255, 0, 0), the cross over a false mark
inline constexpr ColorRef kBlue = 0x00FF0000;   // RGB(0, 0, 255), the numbers and the links

// The pixel an RGB32 image stores for the colour: 0xFFRRGGBB. Every colour value of the game goes
// through here on its way into an image; stored pixels are compared with each other only.
constexpr QRgb ToQRgb(ColorRef colour) {
    return qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace kelvaro
