/*
 * Reads pages by searching for fixed pieces of their HTML, without parsing it. Between cuts out
 * the text between two marks and moves a position along the page; PageSession uses it once,
 * ListedContents over and over, row by row. The marks must match the page byte for byte, down to
 * the order of attributes and the quotes.
 */
#include "soak/soak_pages.h"

#include <string_view>

#include "platform/cp932.h"

namespace cubbet::testing {
namespace {

using namespace literals;

// The text between opening and closing after from; empty when either is missing, and from then
// points past the closing.
std::string Between(const std::string& body, std::string_view opening, std::string_view closing, std::size_t& from) {
  // A search from npos finds nothing, so after one miss the later calls miss too, and a caller may
  // check from once after several calls.
  const std::size_t at = body.find(opening, from);
  if (at == std::string::npos) {
    from = std::string::npos;
    return {};
  }
  const std::size_t begin = at + opening.size();
  const std::size_t end = body.find(closing, begin);
  if (end == std::string::npos) {
    from = std::string::npos;
    return {};
  }
  from = end + closing.size();
  return body.substr(begin, end - begin);
}

}  // namespace

bool IsWholePage(const std::string& body) {
  return body.starts_with("<HTML><HEAD>") && body.ends_with("</BODY></HTML>\r\n");
}

bool Shows(const std::string& body, const std::string& text) { return body.find(text) != std::string::npos; }

std::string PageSession(const std::string& body) {
  std::size_t from = 0;
  return Between(body, "NAME=\"Session\" VALUE=\"", "\"", from);
}

// A row: <TD><A HREF="JavaScript:GetContent(SESSION, CUBBET, NUMBER)">NUMBER : TITLE</A></TD><TD><A
// HREF="./LINK"> FILE NAME</A></TD>
std::vector<ListedContent> ListedContents(const std::string& body) {
  std::vector<ListedContent> listed;
  for (std::size_t from = 0;;) {
    const std::string call = Between(body, "JavaScript:GetContent(", ")\">", from);
    if (from == std::string::npos) break;
    ListedContent content;
    // The number is what follows the last ", ": a call of "S, 3, 7" gives 7.
    content.number = std::stoi(call.substr(call.rfind(", ") + 2));
    // The search goes on behind the call, at "7 : TITLE", so the title starts after the first " :
    // " and may hold another.
    const std::string text = Between(body, " : ", "</A>", from);
    content.title = text;
    content.link = Between(body, "<A HREF=\"./", "\">", from);
    // A row that breaks off before its link ends is left out.
    if (from == std::string::npos) break;
    listed.push_back(std::move(content));
  }
  return listed;
}

const SoakNotes& Notes() {
  // Built at the first call and kept to the program's end, so client threads can share the
  // reference. A note that closes an H3 it does not open, such as deleted, matches whatever the
  // page puts before it.
  static const SoakNotes notes{
      .cannotAccess = "<H3>アクセス権がありません</H3>"_sj,
      .sessionsFull = "<H3>セッションがいっぱいです</H3>"_sj,
      .sessionEnded = "*** セッションは切断されました ***"_sj,
      .settingsForm = "<FORM METHOD=\"POST\" ACTION=\"./CubbetCfg\""_sj,
      .notSetUp = "は設定が未了です</H3>"_sj,
      .contentsList = "コンテンツリスト"_sj,
      .settingsStored = "の設定を更新しました</H3>"_sj,
      .textStored = "<H3>テキストが送信されました</H3>"_sj,
      .fileStored = "<H3>ファイルが送信されました</H3>"_sj,
      .noContent = "<H3>コンテンツが存在しません</H3>"_sj,
      .noFile = "<H3>ファイルが存在しません</H3>"_sj,
      .deleted = " ヶのコンテンツを削除しました</H3>"_sj,
      .givenUp = " の使用をやめました</H3>"_sj,
      .loggedOff = "をログオフしました"_sj,
      .claimTaken = "は使用登録中になりましたので使えません"_sj,
      .settingsSaved = "<H3>基本設定を更新しました</H3>"_sj,
      .coloursSaved = "<H3>HTML パラメータを更新しました</H3>"_sj,
  };
  return notes;
}

}  // namespace cubbet::testing
