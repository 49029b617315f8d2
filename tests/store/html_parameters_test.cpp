#include "store/html_parameters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "store/settings_file.h"
#include "support/test_system.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace cubbet::literals;
using testing::TestSystem;

constexpr const char* kDefaultBodyTag = "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n";
constexpr const char* kDefaultTableTag =
    "<TABLE BORDER=\"1\" BORDERCOLOR=\"#000000\" BGCOLOR=\"#FFFFFF\" cellPadding=\"2\" cellspacing=\"2\" "
    "ALIGN=\"center\" WIDTH=\"90%\">\r\n";
// Has no BORDER, because the default ContentsBorder is "0", and uses a padding and spacing of 3
// where the table tag has 2.
constexpr const char* kDefaultContentsTag =
    "<TABLE BORDERCOLOR=\"#000000\" BGCOLOR=\"#FFFFFF\" cellPadding=\"3\" cellspacing=\"3\" ALIGN=\"center\" "
    "WIDTH=\"90%\">\r\n";
constexpr const char* kDefaultContentsFullTag =
    "<TABLE BORDERCOLOR=\"#000000\" BGCOLOR=\"#FFFFFF\" cellPadding=\"3\" cellspacing=\"3\" ALIGN=\"center\" "
    "WIDTH=\"100%\">\r\n";

constexpr const char* kDefaultHtmlSection =
    "[_HTML_]\r\n"
    "BodyBackground=http://\r\n"
    "BodyBgcolor=#FFFFFF\r\n"
    "BodyTextcolor=#000000\r\n"
    "FreeBorder=2\r\n"
    "FreeBordercolor=#000000\r\n"
    "FreeBackground=http://\r\n"
    "FreeBgcolor=#FFC0CB\r\n"
    "FreeTextsize=3\r\n"
    "FreeTextcolor=#000000\r\n"
    "UsedBorder=2\r\n"
    "UsedBordercolor=#000000\r\n"
    "UsedBackground=http://\r\n"
    "UsedBgcolor=#FFFF00\r\n"
    "UsedTextsize=3\r\n"
    "UsedTextcolor=#000000\r\n"
    "PlazaBorder=10\r\n"
    "PlazaBordercolor=#008080\r\n"
    "PlazaBackground=http://\r\n"
    "PlazaBgcolor=#FFE4E1\r\n"
    "PlazaTextsize=5\r\n"
    "PlazaTextcolor=#000080\r\n"
    "TitleTextsize=4\r\n"
    "TitleTextcolor=#FF0000\r\n"
    "TableBorder=1\r\n"
    "TableBordercolor=#000000\r\n"
    "TableBackground=http://\r\n"
    "TableBgcolor=#FFFFFF\r\n"
    "ContentsBorder=0\r\n"
    "ContentsBordercolor=#000000\r\n"
    "ContentsBackground=http://\r\n"
    "ContentsBgcolor=#FFFFFF\r\n";

// A system whose settings file lies in its site.
struct HtmlSite {
  HtmlSite() {
    t.system->store.config.Update([&](TConfig& config) {
      config.CgiDirectory = t.site.str();
      config.IniDirectory = t.site.str();
      config.CgiIniFile = (t.site.path() / "Cubbet.ini").string();
      config.DataIniFile = DataIni().string();
    });
  }
  CubbetSystem& system() { return *t.system; }
  fs::path DataIni() const { return t.site.path() / "_Cubbet.ini"; }

  TestSystem t;
};

TEST(PageTags, DefaultsGiveTheStandardTags) {
  const THtmlStr tags = BuildPageTags(DefaultHtmlData());
  EXPECT_EQ(kDefaultBodyTag, tags.BodyTag);
  EXPECT_EQ(kDefaultTableTag, tags.TableTag);
  EXPECT_EQ(kDefaultContentsTag, tags.ContentsTag);
  EXPECT_EQ(kDefaultContentsFullTag, tags.ContentsFullTag);
}

TEST(PageTags, AttributesAppearOnlyForRealValues) {
  struct Case {
    std::string what;
    std::function<void(THtmlData&)> change;
    std::string THtmlStr::*tag;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no text colour", [](THtmlData& d) { d.Body.Textcolor = "#"; }, &THtmlStr::BodyTag,
       "<BODY BGCOLOR=\"#FFFFFF\">\r\n"},
      {"body picture", [](THtmlData& d) { d.Body.Background = "http://example.test/wall.gif"; }, &THtmlStr::BodyTag,
       "<BODY BACKGROUND=\"http://example.test/wall.gif\" BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n"},
      {"empty body", [](THtmlData& d) { d.Body = {}; }, &THtmlStr::BodyTag, "<BODY>\r\n"},
      {"body text only",
       [](THtmlData& d) {
         d.Body.Bgcolor = "#";
         d.Body.Textcolor = "#333333";
       },
       &THtmlStr::BodyTag, "<BODY TEXT=\"#333333\">\r\n"},
      {"contents border", [](THtmlData& d) { d.Contents.Border = "3"; }, &THtmlStr::ContentsTag,
       "<TABLE BORDER=\"3\" BORDERCOLOR=\"#000000\" BGCOLOR=\"#FFFFFF\" cellPadding=\"3\" cellspacing=\"3\" "
       "ALIGN=\"center\" WIDTH=\"90%\">\r\n"},
      {"contents border, full width", [](THtmlData& d) { d.Contents.Border = "3"; }, &THtmlStr::ContentsFullTag,
       "<TABLE BORDER=\"3\" BORDERCOLOR=\"#000000\" BGCOLOR=\"#FFFFFF\" cellPadding=\"3\" cellspacing=\"3\" "
       "ALIGN=\"center\" WIDTH=\"100%\">\r\n"},
      {"bare table",
       [](THtmlData& d) {
         d.Table.Border = "0";
         d.Table.Bordercolor = "#";
         d.Table.Bgcolor = "";
       },
       &THtmlStr::TableTag, "<TABLE cellPadding=\"2\" cellspacing=\"2\" ALIGN=\"center\" WIDTH=\"90%\">\r\n"},
      {"table picture, empty border",
       [](THtmlData& d) {
         d.Table.Border = "";
         d.Table.Background = "http://example.test/grid.png";
       },
       &THtmlStr::TableTag,
       "<TABLE BORDERCOLOR=\"#000000\" BACKGROUND=\"http://example.test/grid.png\" BGCOLOR=\"#FFFFFF\" "
       "cellPadding=\"2\" cellspacing=\"2\" ALIGN=\"center\" WIDTH=\"90%\">\r\n"},
      {"other groups do not reach the tags",
       [](THtmlData& d) {
         d.Free.Border = "9";
         d.Plaza.Bgcolor = "#123456";
         d.Title.Textcolor = "#654321";
       },
       &THtmlStr::TableTag, kDefaultTableTag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    THtmlData data = DefaultHtmlData();
    c.change(data);
    EXPECT_EQ(c.expected, BuildPageTags(data).*c.tag);
  }
}

TEST(HtmlParameters, FieldsThatAGroupDoesNotUseStayEmpty) {
  const THtmlData data = DefaultHtmlData();
  // The fields run border, border colour, background, background colour, text size, text colour.
  // The empty ones are those for which the group has no key in the section.
  EXPECT_EQ(TPageElement({"", "", "http://", "#FFFFFF", "", "#000000"}), data.Body);
  EXPECT_EQ(TPageElement({"", "", "", "", "4", "#FF0000"}), data.Title);
  EXPECT_EQ(TPageElement({"0", "#000000", "http://", "#FFFFFF", "", ""}), data.Contents);
}

TEST(HtmlParameters, NewInstallationLoadsAndSavesTheDefaults) {
  HtmlSite s;
  testing::WriteFile(s.DataIni(), "[_Cubbet_]\r\nVersion=QZKW304\r\n");
  LoadHtmlParameters(s.system().store, ReadDataIni(s.system().store));
  EXPECT_EQ(DefaultHtmlData(), s.system().store.page.Get()->Data);

  ASSERT_TRUE(UpdateIniFile(s.DataIni(), HtmlParametersChange(s.system().store.page.Get()->Data)));
  EXPECT_EQ(std::string("[_Cubbet_]\r\nVersion=QZKW304\r\n\r\n") + kDefaultHtmlSection, testing::ReadFile(s.DataIni()));
}

TEST(HtmlParameters, LoadReadsNamesWithoutRegardToCaseAndPublishesTheTags) {
  HtmlSite s;
  testing::WriteFile(s.DataIni(), "[_html_]\r\nBODYTEXTCOLOR=#00FF00\r\ntablebgcolor=\r\n");
  LoadHtmlParameters(s.system().store, ReadDataIni(s.system().store));

  THtmlData expected = DefaultHtmlData();
  expected.Body.Textcolor = "#00FF00";
  expected.Table.Bgcolor = "";
  const auto page = s.system().store.page.Get();
  EXPECT_EQ(expected, page->Data);
  EXPECT_EQ(BuildPageTags(expected), page->Tags);
}

TEST(HtmlParameters, ChangedParametersAreReadBackAfterARestart) {
  HtmlSite first;
  testing::WriteFile(first.DataIni(), "[_HTML_]\r\nContentsBgcolor=#EEEEEE\r\nBodyTextcolor=#000000\r\n");
  LoadHtmlParameters(first.system().store, ReadDataIni(first.system().store));
  first.system().store.page.Update([](PageParameters& p) {
    p.Data.Body.Textcolor = "#336699";
    p.Data.Free.Background = "";
  });
  ASSERT_TRUE(UpdateIniFile(first.DataIni(), HtmlParametersChange(first.system().store.page.Get()->Data)));

  HtmlSite restarted;
  restarted.system().store.config.Update([&](TConfig& c) { c.DataIniFile = first.DataIni().string(); });
  LoadHtmlParameters(restarted.system().store, ReadDataIni(restarted.system().store));
  restarted.system().store.page.Update([](PageParameters& p) { p.Tags = {}; });
  BuildPageTags(restarted.system().store);

  const auto page = restarted.system().store.page.Get();
  EXPECT_EQ(first.system().store.page.Get()->Data, page->Data);
  EXPECT_EQ("#336699", page->Data.Body.Textcolor);
  EXPECT_EQ("", page->Data.Free.Background);
  EXPECT_EQ("#EEEEEE", page->Data.Contents.Bgcolor);
  EXPECT_EQ("<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#336699\">\r\n", page->Tags.BodyTag);
  EXPECT_EQ(BuildPageTags(page->Data), page->Tags);
}

TEST(HtmlParameters, SaveIntoAnUnwritablePlaceLogs) {
  HtmlSite s;
  testing::WriteFile(s.t.site.path() / "blocker", "");
  const std::string unwritable = (s.t.site.path() / "blocker" / "_Cubbet.ini").string();
  s.system().store.config.Update([&](TConfig& c) { c.DataIniFile = unwritable; });

  EXPECT_FALSE(ChangeHtmlParameters(s.system().store, [](THtmlData&) {}));
  EXPECT_NE(std::string::npos,
            s.t.Log().find("11/20 09:05:33 : " + "*** INI ファイル "_sj + unwritable + " の更新ができません"_sj))
      << Cp932ToUtf8(s.t.Log());
}

}  // namespace
}  // namespace cubbet
