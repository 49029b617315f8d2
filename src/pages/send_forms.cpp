/*
 * Builds the HTML of the two forms as one CP932 string. Each public function supplies its title,
 * its opening form line and its own last rows, and the shared builder sets them among the common
 * parts, from the page title down to the submit bar. The strings that hold Japanese text are
 * converted on first use and kept in statics.
 */
#include "pages/send_forms.h"

#include <string_view>

#include "chrome/page_chrome.h"
#include "common/hidden_fields.h"
#include "platform/cp932.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// Both forms share the heading, the form line with its hidden fields, the table and the rows of the
// title and the sender; only their action and their last rows differ.
std::string SendForm(const CubbetSystem& system, std::string_view title, std::string_view formLine, int cubbetNumber,
                     const std::string& sessionText, std::string_view ownRows) {
  // The _sj literal runs iconv each time it is evaluated, so the static keeps one converted copy
  // for both forms; a character without a CP932 form would throw on the first call.
  static const std::string senderRows =
      "<TR><TD WIDTH=80>タイトル</TD> <TD WIDTH=400><INPUT TYPE=\"text\" SIZE=80 NAME=\"Title\"></TD></TR>\r\n"
      "<TR><TD>送信者ハンドル</TD> <TD><INPUT TYPE=\"text\" SIZE=80 NAME=\"Name\"></TD></TR>\r\n"
      "<TR><TD>送信者 E-Mail</TD> <TD><INPUT TYPE=\"text\" SIZE=80 NAME=\"EMail\"></TD></TR>\r\n"_sj;
  std::string form = PageTitle(system.store, title);
  form += formLine;
  // The hidden fields must come after the form line, since a browser posts only the fields that
  // belong to the form.
  AppendSessionAndCubbetFields(form, sessionText, cubbetNumber);
  form += system.store.page.Get()->Tags.ContentsTag;
  form += senderRows;
  form += ownRows;
  form += "</TABLE>\r\n";
  form += SubmitResetBar();
  form += "</FORM>\r\n";
  return form;
}

}  // namespace

std::string SendTextForm(const CubbetSystem& system, int cubbetNumber, const std::string& sessionText) {
  static const std::string title = "テキストの送信"_sj;
  static const std::string messageRows =
      "<TR><TD>参照HomePage URL</TD> <TD><INPUT TYPE=\"text\" SIZE=80 NAME=\"URL\"></TD></TR>\r\n"
      "<TR><TD>テキスト記入欄</TD>\r\n"
      "<TD><TEXTAREA NAME=\"Message\" ROWS=\"10\" COLS=\"60\" WRAP=\"soft\"></TEXTAREA></TD></TR>\r\n"_sj;
  return SendForm(system, title, "<FORM METHOD=\"POST\" ACTION=\"./PutText\" NAME=\"form_1\">\r\n", cubbetNumber,
                  sessionText, messageRows);
}

std::string SendFileForm(const CubbetSystem& system, int cubbetNumber, const std::string& sessionText) {
  static const std::string title = "ファイルの送信"_sj;
  static const std::string fileRow =
      "<TR><TD>送信ファイル名</TD> <TD><INPUT TYPE=\"file\" SIZE=80 NAME=\"FName\"></TD></TR>\r\n"_sj;
  // Only multipart/form-data makes a browser send the bytes of the chosen file; with the default
  // encoding the post would carry just its name.
  return SendForm(system, title,
                  "<FORM METHOD=\"POST\" ACTION=\"./PutFile\" ENCTYPE=\"multipart/form-data\" NAME=\"form_1\">\r\n",
                  cubbetNumber, sessionText, fileRow);
}

}  // namespace cubbet
