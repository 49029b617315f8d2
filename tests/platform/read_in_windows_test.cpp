/*
 * Checks the two functions that walk a text in windows of kReadWindow bytes. FindInWindows must
 * find what std::string::find finds, and ForEachWindow must hand over the whole text, while both
 * give back the windows they have passed through a release callback. ReleasedParts supplies that
 * callback and turns each part into offsets in the text, so a test can compare the order and the
 * amount released with what was passed.
 */
#include "platform/read_in_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace cubbet {
namespace {

constexpr std::size_t kWindow = kReadWindow;
constexpr std::size_t kNone = std::string_view::npos;

// The parts handed to release, checked to follow one another.
struct ReleasedParts {
  // Must view the very buffer that is searched, because offsets come from subtracting its data
  // pointer from the part's.
  std::string_view text;
  std::size_t begin = 0;
  std::size_t end = 0;  // of all released so far
  bool inOrder = true;

  // The callback holds a pointer to this object, which therefore has to stay in place while the
  // callback is in use.
  ReleasePart Release() {
    return [this](std::string_view part) {
      const auto at = static_cast<std::size_t>(part.data() - text.data());
      // The first part may start anywhere, as a search need not begin at 0; from then on each part
      // must start where the last one ended.
      if (end == 0) begin = end = at;
      inOrder = inOrder && at == end && !part.empty() && part.size() <= kWindow;
      end = at + part.size();
    };
  }
};

TEST(FindInWindows, FindsWhatFindFindsAndReleasesTheWindowsBeforeTheMatch) {
  const std::string needle = "\r\n--boundary";
  const std::string almost = "\r\n--boundarY";
  // Lookalikes ending at, across and beginning at each border.
  std::string text(3 * kWindow + 40, 'x');
  for (const std::size_t border : {kWindow, 2 * kWindow, 3 * kWindow}) {
    for (const std::size_t at : {border - almost.size(), border - 5, border}) text.replace(at, almost.size(), almost);
  }
  const struct {
    const char* what;
    std::size_t at;  // of the needle put in; kNone: none
    std::size_t from;
  } cases[] = {
      {"in the first window", 100, 0},
      {"ending at the border", kWindow - needle.size(), 0},
      {"one byte beyond the border", kWindow - needle.size() + 1, 0},
      {"all but one byte beyond the border", kWindow - 1, 0},
      {"beginning at the border", kWindow, 0},
      {"in the last window", 3 * kWindow + 20, 0},
      {"the windows counted from where the search begins", kWindow + 30, 40},
      {"across a border counted from there", 2 * kWindow + 38, 40},
      {"none", kNone, 0},
      {"none after from", kNone, 2 * kWindow + 1},
  };
  for (const auto& c : cases) {
    std::string searched = text;
    if (c.at != kNone) searched.replace(c.at, needle.size(), needle);
    ReleasedParts released{searched};
    const std::size_t found = FindInWindows(searched, needle, c.from, released.Release());
    EXPECT_EQ(found, searched.find(needle, c.from)) << c.what;
    EXPECT_EQ(found, c.at) << c.what;
    // Whole windows before the one in which the match begins, counted from c.from. A match at
    // kWindow + 30 searched from 40 lies kWindow - 10 bytes on, so nothing is released; one at 2 *
    // kWindow + 38 lies 2 * kWindow - 2 bytes on, so one window is.
    const std::size_t passed = c.at == kNone ? searched.size() : c.from + (c.at - c.from) / kWindow * kWindow;
    EXPECT_TRUE(released.inOrder) << c.what;
    EXPECT_EQ(released.end - released.begin, passed - c.from) << c.what;
    // With nothing released, begin stays 0 and says nothing about c.from.
    if (passed > c.from) {
      EXPECT_EQ(released.begin, c.from) << c.what;
    }
  }
}

TEST(FindInWindows, PastTheEndOnlyAnEmptyNeedleMatchesAsWithFind) {
  const std::string text = "abc";
  // 3 is the size of the text, where the empty needle still matches; at 4 find gives npos even for
  // that.
  for (const std::size_t from : {0u, 2u, 3u, 4u}) {
    for (const std::string_view needle : {"", "c", "abcd"}) {
      EXPECT_EQ(FindInWindows(text, needle, from, {}), text.find(needle, from)) << from << " " << needle;
    }
  }
}

TEST(ForEachWindow, HandsEveryByteOnceInOrderAndReleasesEachWindowAfterItsUse) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{5}, kWindow, kWindow + 1, 3 * kWindow - 1}) {
    std::string text(size, 0);
    // Adding the window's number makes bytes one window apart differ even if kWindow is a multiple
    // of 256, so swapped or repeated windows show.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i / kWindow + i);
    std::string used;
    std::vector<std::string_view> pending;  // used, not yet released
    bool releasedAfterUse = true;
    ReleasedParts released{text};
    const ReleasePart record = released.Release();
    ForEachWindow(
        text,
        [&](std::string_view window) {
          used += window;
          pending.push_back(window);
        },
        [&](std::string_view part) {
          // Just the window last used may be waiting: a release before its use would find none
          // here, and a skipped release would leave two.
          releasedAfterUse = releasedAfterUse && pending.size() == 1 && pending[0].data() == part.data() &&
                             pending[0].size() == part.size();
          pending.clear();
          record(part);
        });
    EXPECT_TRUE(used == text) << size;
    EXPECT_TRUE(releasedAfterUse && pending.empty()) << size;
    EXPECT_TRUE(released.inOrder) << size;
    EXPECT_EQ(released.end - released.begin, size) << size;
  }
}

}  // namespace
}  // namespace cubbet
