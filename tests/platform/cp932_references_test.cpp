/*
 * Converts UTF-8 to CP932 and checks three outcomes: characters that CP932 holds become its bytes,
 * others become a decimal character reference, and malformed UTF-8 gives no result at all. For
 * example, the check mark U+2713 is 10003 in decimal, so it is written as a reference with that
 * number between the two-byte characters around it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/cp932.h"

namespace cubbet {
namespace {

using namespace literals;

TEST(Utf8ToCp932WithReferences, WritesWhatCp932CannotHoldAsABrowserPostsIt) {
  const struct {
    const char* what;
    std::string utf8;
    std::optional<std::string> cp932;
  } cases[] = {
      {"ASCII", "memo.txt", "memo.txt"},
      {"Japanese", "予定表", "予定表"_sj},
      {"the characters of CP932 beyond JIS", "①髙", "\x87\x40\xFB\xFC"},
      {"an emoji", "a🙂b", "a&#128578;b"},
      {"a check mark between Japanese", "表✓表", "表"_sj + "&#10003;" + "表"_sj},
      {"an accent", "café", "caf&#233;"},
      {"empty", "", ""},
      {"a lone continuation byte", "a\x80", std::nullopt},
      {"a cut sequence", "\xE4\xBA", std::nullopt},
      {"an overlong slash", "\xC0\xAF", std::nullopt},
      {"a surrogate", "\xED\xA0\x80", std::nullopt},
      {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"Shift_JIS itself", "\x82\xA0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp932WithReferences(c.utf8), c.cp932) << c.what;
}

}  // namespace
}  // namespace cubbet
