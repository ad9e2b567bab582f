// A child's bytes made safe for a message box and a terminal, whole and in
// pieces as a pipe hands them over.
#include "app/safe_text.h"

#include <gtest/gtest.h>

namespace {

// Each pair is the bytes a child writes and the text expected: LF and tab stay, CR LF becomes LF,
// and a lone CR, each invalid or cut byte, and each control such as ESC, BEL, C1 or DEL becomes
// U+FFFD.
const std::pair<std::string, std::string> kCases[] = {
    {"plain\nsecond line\ttab", "plain\nsecond line\ttab"},
    {"d\u00e9j\u00e0 \u20ac \U0001F600", "d\u00e9j\u00e0 \u20ac \U0001F600"},
    {"CR LF\r\nlone CR\rend", "CR LF\nlone CR\ufffdend"},
    {"refus\xe9 !", "refus\ufffd !"},
    {"cut \xe2\x82", "cut \ufffd\ufffd"},
    {"overlong \xc0\xaf surrogate \xed\xa0\x80 beyond \xf4\x90\x80\x80",
     "overlong \ufffd\ufffd surrogate \ufffd\ufffd\ufffd beyond \ufffd\ufffd\ufffd\ufffd"},
    {"\x1b]2;title\x07 \x1b[2J \xc2\x9b"
     "31m del\x7f",
     "\ufffd]2;title\ufffd \ufffd[2J \ufffd31m del\ufffd"},
};

TEST(SafeText, MakesValidUtf8WithoutControlsWholeAndInEveryTwoPieces) {
  for (const auto& [bytes, safe] : kCases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(SafeText(bytes), safe);
    // The split runs from 0 to the full size, so an empty piece is tried at both ends, and so are
    // cuts inside a character or between CR and LF.
    for (size_t split = 0; split <= bytes.size(); ++split) {
      SafeTextFilter filter;
      std::string passed = filter.Pass(std::string_view(bytes).substr(0, split));
      passed += filter.Pass(std::string_view(bytes).substr(split));
      // Finish must add whatever the two Pass calls left pending, such as a cut character at the
      // end.
      EXPECT_EQ(passed + filter.Finish(), safe) << "split at " << split;
    }
  }
}

TEST(SafeText, WholeCharactersDropsOnlyACharacterCutShort) {
  // Only an unfinished sequence at the very end is dropped, whether two, three or four bytes long.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"ab\xc3\xa9", "ab\xc3\xa9"},
      {"ab\xc3", "ab"},
      {"ab\xe2\x82", "ab"},
      {"ab\xf0\x9f\x98", "ab"},
      {"ab\xf0\x9f\x98\x80", "ab\xf0\x9f\x98\x80"},
      {"ab\x80", "ab\x80"},  // no character starts there
  };
  for (const auto& [bytes, whole] : cases) EXPECT_EQ(WholeCharacters(bytes), whole) << bytes;
}

}  // namespace
