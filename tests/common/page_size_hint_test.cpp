#include "common/page_size_hint.h"

#include <gtest/gtest.h>

#include <string>

namespace cubbet {
namespace {

TEST(PageSizeHint, TheNextPageIsWrittenWithoutGrowingItsBuffer) {
  PageSizeHint hint;
  EXPECT_EQ(hint.EmptyPage(), "");

  // A plaza of 100 doors is about this size.
  const std::string last(65983, 'x');
  hint.Remember(last);
  for (const std::size_t size : {last.size(), last.size() + last.size() / 8}) {
    std::string page = hint.EmptyPage();
    EXPECT_EQ(page, "");
    const char* const buffer = page.data();
    page.append(size, 'y');
    EXPECT_EQ(page.data(), buffer) << "a page of " << size << " bytes grew its buffer";
  }

  // A smaller page makes the next buffer smaller again.
  hint.Remember(std::string(100, 'x'));
  EXPECT_LT(hint.EmptyPage().capacity(), last.size());
}

}  // namespace
}  // namespace cubbet
