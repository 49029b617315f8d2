/*
 * Builds the form in which the administrator types the module's local path. DiscoverCgiDirectory
 * returns it as the whole response when neither the metabase nor the probe file gave a directory;
 * the path comes back in the field LocalPath.
 */
#include "startup/configuration_page.h"

#include "chrome/page_chrome.h"
#include "platform/cp932.h"

namespace cubbet {

using namespace literals;

std::string ConfigurationPage(const std::string& aliasName) {
  std::string page = "<HTML><HEAD>";
  page += "<TITLE>Configuration</TITLE>\r\n";
  page += "</HEAD><BODY>\r\n";
  page += "<H2>仮想デイレクトリ \""_sj + aliasName +
          "\" に対応する物理デイレクトリを自動認識できませんでした</H3><HR>\r\n"_sj;
  page += "<H3>物理ディレクトリ(ローカルパス)を入力して送信してください</H3>\r\n"_sj;
  // The action is relative, so the browser resolves it against the address of the page and no
  // alias has to be written in.
  page += "<FORM METHOD=\"POST\" ACTION=\"./SetCgiDir\">\r\n";
  page += "<TABLE>\r\n";
  page += "<TR>";
  page +=
      "<TD><B>仮想ディレクトリのローカルパス :</B></TD> <TD><INPUT TYPE=\"text\" SIZE=50 NAME=\"LocalPath\"></TD>\r\n"_sj;
  page += "</TR>\r\n";
  page += "</TABLE>\r\n";
  page += "<TABLE>\r\n";
  page += "<TR>";
  page += SubmitCell();
  page += ResetCell();
  page += "</TR>\r\n";
  page += "</TABLE>\r\n";
  page += "</FORM>\r\n";
  page += "</BODY>\r\n";
  page += "</HTML>\r\n";
  return page;
}

}  // namespace cubbet
