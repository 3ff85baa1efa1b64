// Tests of the conversion between UTF-8 and Windows-1251.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cp1251.h"

namespace kelvaro {
namespace {

TEST(Cp1251Test, CyrillicTextRoundTrips) {
    const std::string russian = "Съешь же ещё этих мягких французских булок, да выпей чаю. ЁЖИК";
    const std::string ukrainian = "Ґанок їжака є";
    for (const std::string& text : {russian, ukrainian}) {
        const std::string bytes = Utf8ToCp1251(text);
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives one per
        // character. The mask keeps two bits only, so the sign of char does not matter.
        const auto characters =
            std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
        EXPECT_EQ(bytes.size(), static_cast<std::size_t>(characters));  // one byte each
        EXPECT_EQ(Cp1251ToUtf8(bytes), text);
    }
    // The ends of both alphabet runs, 0xC0 to 0xDF and 0xE0 to 0xFF, and the letter Ё, which lies
    // outside them in both cases.
    EXPECT_EQ(Utf8ToCp1251("АЯаяЁё"), "\xC0\xDF\xE0\xFF\xA8\xB8");
    EXPECT_EQ(Utf8ToCp1251("€№«»—"), "\x88\xB9\xAB\xBB\x97");
    EXPECT_EQ(Cp1251ToUtf8("\x88\xB9\xAB\xBB\x97"), "€№«»—");
}

TEST(Cp1251Test, EveryByteButTheUndefinedOneRoundTrips) {
    // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string text = Cp1251ToUtf8(byte);
        // Windows-1251 gives 0x98 no character, so it decodes to a question mark and can't come
        // back as itself.
        if (b == 0x98) {
            EXPECT_EQ(text, "?");
        } else {
            EXPECT_EQ(Utf8ToCp1251(text), byte) << "byte " << b;
        }
    }
}

TEST(Cp1251Test, UnmappableAndMalformedInputBecomesQuestionMarks) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string cp1251;
    };
    // A cut-off start of a valid sequence gives one mark: E2 82 could still become €. Where the
    // second byte can't follow the lead, each byte gives its own: E0 80 AF becomes three. The
    // stray byte's literal is split because the b would otherwise be read as another hex digit,
    // and the embedded zero needs an explicit length or the string would end at it.
    const std::vector<Case> cases = {
        {"Latin letter with umlaut", "Äb", "?b"},
        {"CJK", "日本", "??"},
        {"outside the BMP", "a😀b", "a?b"},
        {"stray continuation byte",
         "a\x80"
         "b",
         "a?b"},
        {"lead byte cut short by text", "\xD0Ж", "?\xC6"},
        {"lead byte at the end", "Ж\xD0", "\xC6?"},
        {"three-byte sequence cut short", "\xE2\x82", "?"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"overlong three-byte", "\xE0\x80\xAF", "???"},
        {"overlong four-byte", "\xF0\x80\x80\xAF", "????"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"never a lead byte", "\xF5\xFF", "??"},
        {"embedded zero", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.name;
    }
}

}  // namespace
}  // namespace kelvaro
