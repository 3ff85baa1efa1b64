// Tests of the words the player reads for a failure of the records file: Russian for every error
// a file or its folder can meet, one meaning to each.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "error_words.h"

namespace kelvaro {
namespace {

// Whether text (UTF-8) has a Cyrillic letter and no Latin one.
bool IsRussian(const std::string& text) {
    bool cyrillic = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            return false;
        }
        // U+0400..U+04FF: lead byte 0xD0..0xD3.
        cyrillic = cyrillic || (c >= 0xD0 && c <= 0xD3);
    }
    return cyrillic;
}

TEST(ErrorWordsTest, EachErrorOfAFileIsToldInRussianWordsOfItsOwn) {
    // Errors of one meaning to the player share their words.
    const std::vector<std::vector<int>> meanings = {
        {ENOENT}, {EACCES, EPERM},  {EROFS},          {ENOSPC},       {EDQUOT},
        {EIO},    {ENOTDIR},        {EISDIR},         {ENAMETOOLONG}, {ELOOP},
        {EFBIG},  {EMFILE, ENFILE}, {EBUSY, ETXTBSY},
    };
    std::set<std::string> told;
    for (const std::vector<int>& errors : meanings) {
        const std::string words = ErrorWords(errors.front());
        SCOPED_TRACE(std::strerror(errors.front()));
        EXPECT_TRUE(IsRussian(words)) << words;
        for (int error : errors) {
            EXPECT_EQ(ErrorWords(error), words) << std::strerror(error);
        }
        EXPECT_TRUE(told.insert(words).second) << "the words of another error: " << words;
    }
}

TEST(ErrorWordsTest, AnyOtherErrorIsToldInTheSystemsOwnWords) {
    for (int error : {EINVAL, EAGAIN, ENOMEM, 0}) {
        EXPECT_EQ(ErrorWords(error), std::strerror(error)) << error;
    }
}

}  // namespace
}  // namespace kelvaro
