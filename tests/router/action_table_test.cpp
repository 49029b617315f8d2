/*
 * Pins the action table by item number: which item a method and path reach, which items are
 * entries, and which form of request line each one writes. FindAction gives an item for every
 * request tried here, with item 18, the default, where nothing else fits. The numbers run from 1
 * in table order and the tests lean on that, so an item put in the middle shifts the expected
 * numbers after it.
 */
#include "router/action_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace cubbet {
namespace {

// One request and the number of the item it should reach, counted from 1.
struct DispatchCase {
  const char* method;
  const char* pathInfo;
  int expectedItem;
};

// With a parameter for each request, every row runs and fails as a test of its own.
class DispatchTest : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTest, RequestReachesItsAction) {
  const DispatchCase& c = GetParam();
  EXPECT_EQ(FindAction(c.method, c.pathInfo).number, c.expectedItem) << c.method << " " << c.pathInfo;
}

// Method and path have to fit together: POST /Uploaded is item 26, but GET /Uploaded falls to 18.
// Only /Upload also takes what lies below it, and only after a slash, so /Uploads and /Upload2/x
// go to the default. Elsewhere a slash at the end is a different path, as /Plaza/ shows.
INSTANTIATE_TEST_SUITE_P(
    ActionTable, DispatchTest,
    ::testing::Values(
        // Method "any" takes every method; paths are matched without regard to case.
        DispatchCase{"GET", "/Plaza", 3}, DispatchCase{"POST", "/Plaza", 3}, DispatchCase{"HEAD", "/plaza", 3},
        DispatchCase{"GET", "/PLAZA", 3}, DispatchCase{"GET", "/bbs", 22}, DispatchCase{"POST", "/AllContent", 23},
        DispatchCase{"GET", "/GetContent", 6}, DispatchCase{"POST", "/download", 7},
        // POST-only and GET-only items.
        DispatchCase{"POST", "/Config", 1}, DispatchCase{"POST", "/config", 1}, DispatchCase{"POST", "/UpdateCfg", 2},
        DispatchCase{"POST", "/Logon", 4}, DispatchCase{"POST", "/CubbetCfg", 5}, DispatchCase{"GET", "/Logoff", 8},
        DispatchCase{"POST", "/Halt", 9}, DispatchCase{"POST", "/Setting", 10}, DispatchCase{"POST", "/Contents", 11},
        DispatchCase{"POST", "/PutText", 12}, DispatchCase{"POST", "/PutFile", 13}, DispatchCase{"POST", "/Cancel", 14},
        DispatchCase{"POST", "/DeleteCont", 15}, DispatchCase{"GET", "/ObjectData", 16},
        DispatchCase{"GET", "/SystemLog", 17}, DispatchCase{"GET", "/Default", 18},
        DispatchCase{"POST", "/DeleteLog", 19}, DispatchCase{"POST", "/SetHtml", 20},
        DispatchCase{"POST", "/UpdateHtml", 21}, DispatchCase{"POST", "/SetCgiDir", 24},
        // The resumable upload takes every method at its path and at the path of each upload below it.
        DispatchCase{"OPTIONS", "/Upload", 25}, DispatchCase{"POST", "/upload", 25},
        DispatchCase{"PATCH", "/Upload/0123456789abcdef0123456789abcdef", 25}, DispatchCase{"HEAD", "/UPLOAD/x", 25},
        DispatchCase{"DELETE", "/Upload/", 25}, DispatchCase{"POST", "/Uploaded", 26},
        DispatchCase{"GET", "/Uploaded", 18}, DispatchCase{"PATCH", "/Uploads", 18},
        DispatchCase{"PATCH", "/Uploaded/x", 18}, DispatchCase{"PATCH", "/Upload2/x", 18},
        // A method that the item does not take, an unknown path and the empty path reach the default action.
        DispatchCase{"GET", "/Config", 18}, DispatchCase{"GET", "/Logon", 18}, DispatchCase{"POST", "/Logoff", 18},
        DispatchCase{"POST", "/SystemLog", 18}, DispatchCase{"POST", "/Default", 18}, DispatchCase{"GET", "", 18},
        DispatchCase{"GET", "/", 18}, DispatchCase{"POST", "/Nowhere", 18}, DispatchCase{"GET", "/Cubb_0311.log", 18},
        DispatchCase{"GET", "/Plaza/", 18}, DispatchCase{"GET", "/DeleteContent", 18}),
    [](const ::testing::TestParamInfo<DispatchCase>& param) {
      // Test names have to be unique and hold only letters, digits and underscores. The index
      // keeps rows apart that differ only in signs, such as the empty path and "/". The first row
      // becomes 0_GETPlaza.
      std::string name = std::to_string(param.index) + "_" + param.param.method;
      for (const char c : std::string(param.param.pathInfo)) {
        // The cast is needed because isalnum is undefined for a negative char.
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      }
      return name;
    });

TEST(ActionTable, HoldsTheTwentySixItemsInOrderWithOneDefault) {
  const auto table = ActionTable();
  ASSERT_EQ(table.size(), 26u);
  std::set<std::string> names;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The number is the index plus one, which the request line test below relies on to find an
    // item.
    EXPECT_EQ(table[i].number, static_cast<int>(i) + 1);
    // The insert reports false for a name already in the set, so a duplicate fails here.
    EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
  }
  EXPECT_STREQ(DefaultAction().name, "WebActionDefault");
}

TEST(ActionTable, EntryActionsAreConfigPlazaLogonAndBbs) {
  std::set<int> entries;
  for (const ActionItem& item : ActionTable()) {
    if (item.IsEntry()) entries.insert(item.number);
  }
  // The whole set is compared, so an extra entry action fails as well as a lost one.
  EXPECT_EQ(entries, (std::set<int>{1, 3, 4, 22}));
  EXPECT_TRUE(FindAction("POST", "/Config").IsConfig());
  // Plaza is an entry too, so being an entry does not make an item the config one.
  EXPECT_FALSE(FindAction("GET", "/Plaza").IsConfig());
}

// The forms that one item uses for its request line in the normal and the verbose log.
struct LineCase {
  int item;
  RequestLineForm normal;
  RequestLineForm verbose;
};

TEST(ActionTable, EachItemWritesItsRequestLine) {
  using F = RequestLineForm;
  // Entry and Short items change their form when verbose, to StandardWithHost and Standard. The
  // other rows have the same form in both, and item 24 has None in both.
  const LineCase cases[] = {
      {1, F::Entry, F::StandardWithHost},
      {3, F::Entry, F::StandardWithHost},
      {4, F::Entry, F::StandardWithHost},
      {22, F::Entry, F::StandardWithHost},
      {2, F::Short, F::Standard},
      {10, F::Short, F::Standard},
      {21, F::Short, F::Standard},
      {12, F::Upload, F::Upload},
      {13, F::Upload, F::Upload},
      {18, F::Default, F::Default},
      {24, F::None, F::None},
      {25, F::Resumable, F::Resumable},
      {26, F::Upload, F::Upload},
      {5, F::Standard, F::Standard},
      {11, F::Standard, F::Standard},
      {17, F::Standard, F::Standard},
      {23, F::Standard, F::Standard},
  };
  for (const LineCase& c : cases) {
    // Items are numbered from 1 and the table is indexed from 0.
    const ActionItem& item = ActionTable()[static_cast<std::size_t>(c.item - 1)];
    EXPECT_EQ(item.normalLine, c.normal) << item.name;
    EXPECT_EQ(item.verboseLine, c.verbose) << item.name;
  }
}

}  // namespace
}  // namespace cubbet
