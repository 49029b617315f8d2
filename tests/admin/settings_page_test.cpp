#include "admin/settings_page.h"

#include <gtest/gtest.h>

#include <string>

#include "admin/administrator_site.h"
#include "admin/expected_settings_page.h"
#include "platform/cp932.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::DefaultShown;
using testing::ExpectedSettingsPage;
using testing::ShownSettings;

class SettingsPageTest : public ::testing::Test {
 protected:
  std::string Page(std::int32_t currentCubbet = 0) { return SettingsPage(system, 4711, currentCubbet); }
  std::string Expected() { return ExpectedSettingsPage(system, "4711", shown); }

  testing::AdministratorSite site;
  CubbetSystem& system = *site.system;
  ShownSettings shown = DefaultShown(system);
};

TEST_F(SettingsPageTest, TheDefaultsOfAnOpenSiteWithItsTimerRunning) {
  ASSERT_NE(system.timer.TimerId(), 0u);
  EXPECT_EQ(Page(), Expected());
}

TEST_F(SettingsPageTest, TheAdviceStandsBeforeTheFormOnlyWhileATimerShouldRunButDoesNot) {
  system.timer.Stop();
  shown.timerRuns = false;
  const std::string page = Page();
  EXPECT_EQ(page, Expected());
  EXPECT_NE(page.find("<H4>タイマが動作していません</H4>\r\n"_sj), std::string::npos);
  EXPECT_NE(page.find("タイマ停止中"_sj), std::string::npos);

  system.store.config.Update([](TConfig& c) { c.TimerInterval = 0; });
  shown.timerInterval = 0;
  EXPECT_EQ(Page(), Expected());
  EXPECT_EQ(Page().find("タイマが動作していません"_sj), std::string::npos);
}

TEST_F(SettingsPageTest, EveryValueIsShownAndEscapedForItsAttribute) {
  system.store.config.Update([](TConfig& c) {
    c.CubbetName = "<B>広場</B> & \"Co\""_sj;
    c.IniDirectory = "/srv/a&b";
    c.DataDirectory = "/srv/\"data\"";
    c.SysopPassword = std::string(6, 'x');
    c.SysopEMail = "a<b>@example.test";
    c.Status = false;
    c.MaxCubbet = 42;
    c.MaxSession = 7;
    c.MaxDays = 3;
    c.MaxFiles = 12;
    c.MaxSize = 9;
    c.UserSecurity = 0;
    c.ConfigSecurity = 1;
    c.HtmlTag = 2;
    c.TimeOut = 600'999;
    c.TimerInterval = 30'000;
    c.SleepInterval = 4;
    c.NumOfCubbets = 3;
    c.SessionCount = 2;
  });
  shown = {"&lt;B&gt;広場&lt;/B&gt; &amp; &quot;Co&quot;"_sj,
           "/srv/a&amp;b",
           "/srv/&quot;data&quot;",
           6,
           "a&lt;b&gt;@example.test",
           false,
           42,
           7,
           3,
           12,
           9,
           0,
           1,
           2,
           600,
           30'000,
           true,
           std::nullopt,
           3,
           2,
           0};
  EXPECT_EQ(Page(), Expected());

  // The sleep value has its row in verbose mode only.
  system.verboseMode = true;
  shown.sleepInterval = 4;
  EXPECT_EQ(Page(), Expected());
}

TEST_F(SettingsPageTest, ASessionInACubbetGetsItsLineAndTheCubbetButtons) {
  shown.currentCubbet = 7;
  const std::string page = Page(7);
  EXPECT_EQ(page, Expected());
  EXPECT_NE(page.find("<H3>現在アクセス中のカベット # は 7 番です</H3>\r\n"_sj), std::string::npos);
  EXPECT_NE(page.find("ACTION=\"./Cancel\""), std::string::npos);
  // A session that gave its cubbet up has neither.
  EXPECT_EQ(Page(-1).find("ACTION=\"./Cancel\""), std::string::npos);
}

}  // namespace
}  // namespace cubbet
