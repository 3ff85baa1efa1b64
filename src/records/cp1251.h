// Conversion between UTF-8 and Windows-1251, the one-byte code page of the names in the records
// file.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro {

// Windows-1251 bytes -> UTF-8. Bytes 0x00..0x7F are ASCII; 0x80..0xFF are Cyrillic letters and
// punctuation. Byte 0x98 has no character in the code page and reads as "?".
std::string Cp1251ToUtf8(std::string_view cp1251);

// UTF-8 -> Windows-1251, one byte per character. A character the code page can't hold becomes
// "?", and so does each malformed piece of UTF-8 (a stray continuation byte, an invalid lead
// byte, a sequence cut short, an overlong form, a surrogate or a value above U+10FFFF): the
// longest start of a valid sequence counts as one piece, so the text after it is kept.
std::string Utf8ToCp1251(std::string_view utf8);

}  // namespace kelvaro
