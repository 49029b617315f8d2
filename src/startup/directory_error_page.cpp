/*
 * Words the answer to an entry request when a directory cannot be written. The heading and the
 * advice name the directories in different phrases, so two texts are built side by side from the
 * current settings.
 */
#include "startup/directory_error_page.h"

#include "platform/cp932.h"
#include "system/cubbet_system.h"

namespace cubbet {

using namespace literals;

std::string DirectoryErrorPage(CubbetSystem& system, bool isConfig) {
  // A visitor's answer is returned before the settings are read, so it holds no path of the
  // server.
  if (!isConfig) {
    return "<H3>CGI Cubbet 用ディレクトリに更新不能エラーが発生しました</H3><HR>\r\n"_sj +
           "<B>システム管理者に連絡してください</B><HR>\r\n"_sj;
  }
  const auto config = system.store.config.Get();
  const std::string cgi = "\"" + config->CgiDirectory + "\"";
  std::string named = cgi;    // the directories in the heading
  std::string advised = cgi;  // the directories in the advice
  // When both settings hold the same text, the directory is named once.
  if (config->CgiDirectory != config->IniDirectory) {
    const std::string ini = "\"" + config->IniDirectory + "\"";
    named = cgi + " または "_sj + ini;
    advised = cgi + " および "_sj + ini + " の両方とも"_sj;
  } else {
    advised += " の"_sj;
  }
  return "<H3>CGI_Cubbet Directory "_sj + named + " に書き込みができません</H3><HR>\r\n"_sj +
         "<B>NTFS ファイルシステムの場合、ディレクトリ "_sj + advised + " [プロパティ] - [セキュリティ] 設定で\r\n"_sj +
         " \"Everyone\" を [追加] し，その ｢アクセス許可｣ を\r\n"_sj +
         " ｢変更｣ にして [適用] してください</B><HR>\r\n"_sj;
}

}  // namespace cubbet
