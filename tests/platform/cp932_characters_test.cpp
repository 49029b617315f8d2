#include "platform/cp932_characters.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp932.h"

namespace cubbet {
namespace {

using namespace literals;

TEST(CutToCharacters, CountsCharactersAsABrowserDoesAndNeverSplitsOne) {
  const std::string lone = "\x83";  // a lead byte without a trail byte is a character by itself
  const struct {
    std::string text;
    std::size_t limit;
    std::string cut;
  } cases[] = {
      {"", 5, ""},
      {"abc", 5, "abc"},
      {"abcdef", 3, "abc"},
      {"日本語の箱"_sj, 3, "日本語"_sj},
      {"a日b本"_sj, 2, "a日"_sj},
      {"ｱｲｳｴｵ"_sj, 4, "ｱｲｳｴ"_sj},   // half-width katakana take one byte each
      {"ソ\\ソ"_sj, 2, "ソ\\"_sj},  // the trail byte of "ソ" is a backslash
      {lone + "<b", 2, lone + "<"},
      {"ab" + lone, 3, "ab" + lone},
      {"abc", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.cut, CutToCharacters(c.text, c.limit)) << ::testing::PrintToString(c.text) << " " << c.limit;
}

TEST(CutToBytes, KeepsWholeCharactersWithinTheCapacity) {
  const std::string lone = "\x83";
  const struct {
    std::string text;
    std::size_t capacity;
    std::string cut;
  } cases[] = {
      {"", 4, ""},
      {"abcd", 4, "abcd"},
      {"abcdef", 4, "abcd"},
      {"日本語"_sj, 4, "日本"_sj},
      {"a日本"_sj, 4, "a日"_sj},  // the second character would need bytes 4 and 5
      {"ソ\\"_sj, 3, "ソ\\"_sj},  // a backslash after a double-byte character is a character of its own
      {"ab" + lone, 3, "ab" + lone},
      {"日"_sj, 1, ""},
      {"abc", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.cut, CutToBytes(c.text, c.capacity)) << ::testing::PrintToString(c.text) << " " << c.capacity;
}

}  // namespace
}  // namespace cubbet
