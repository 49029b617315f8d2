/*
 * Pins the two forms of the page shown when the site's folders cannot be written. The flag passed
 * to DirectoryErrorPage picks the form: visitors get no path, while the administrator is told the
 * folders from the configuration.
 */
#include "startup/directory_error_page.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"
#include "support/test_system.h"

namespace cubbet {
namespace {

using namespace literals;

TEST(DirectoryErrorPage, VisitorsAreToldToContactTheAdministrator) {
  testing::TestSystem t;
  EXPECT_EQ(DirectoryErrorPage(*t.system, false),
            "<H3>CGI Cubbet 用ディレクトリに更新不能エラーが発生しました</H3><HR>\r\n"
            "<B>システム管理者に連絡してください</B><HR>\r\n"_sj);
}

TEST(DirectoryErrorPage, TheAdministratorIsToldWhichDirectories) {
  testing::TestSystem t;
  // Both settings name the same folder, so the page mentions it once.
  t.system->store.config.Update([](TConfig& c) { c.CgiDirectory = c.IniDirectory = "/srv/cgi"; });
  EXPECT_EQ(DirectoryErrorPage(*t.system, true),
            "<H3>CGI_Cubbet Directory \"/srv/cgi\" に書き込みができません</H3><HR>\r\n"
            "<B>NTFS ファイルシステムの場合、ディレクトリ \"/srv/cgi\" の [プロパティ] - [セキュリティ] 設定で\r\n"
            " \"Everyone\" を [追加] し，その ｢アクセス許可｣ を\r\n"
            " ｢変更｣ にして [適用] してください</B><HR>\r\n"_sj);

  // Only IniDirectory changes, and CgiDirectory keeps /srv/cgi from the update above. As the two
  // now differ, the page names both and asks for the permission on each.
  t.system->store.config.Update([](TConfig& c) { c.IniDirectory = "/srv/ini"; });
  EXPECT_EQ(DirectoryErrorPage(*t.system, true),
            "<H3>CGI_Cubbet Directory \"/srv/cgi\" または \"/srv/ini\" に書き込みができません</H3><HR>\r\n"
            "<B>NTFS ファイルシステムの場合、ディレクトリ \"/srv/cgi\" および \"/srv/ini\" の両方とも [プロパティ] - "
            "[セキュリティ] 設定で\r\n"
            " \"Everyone\" を [追加] し，その ｢アクセス許可｣ を\r\n"
            " ｢変更｣ にして [適用] してください</B><HR>\r\n"_sj);
}

}  // namespace
}  // namespace cubbet
