#include "pages/content_block.h"

#include <filesystem>
#include <system_error>

#include "common/append.h"
#include "common/html_filters.h"
#include "common/url_encoding.h"
#include "pages/mime_type.h"
#include "platform/cp932.h"
#include "platform/date_time.h"
#include "store/content_index.h"
#include "store/cubbet_folder.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// Inserts both arguments as they stand, so the caller passes HTML that is already escaped.
std::string Row(std::string_view label, std::string_view value) {
  return "<TR><TD width=150>" + std::string(label) + "</TD><TD>" + std::string(value) + "</TD></TR>\r\n";
}

// The addresses go into an attribute, where a blank stays a blank.
std::string TitlePart(const ContentRecord& record) {
  std::string title = EscapeHtml(record.Title);
  if (title.empty()) title = "(無題)"_sj;
  std::string url = EscapeHtml(record.URL, HtmlPlace::AttributeValue);
  // An address that is refused leaves the title as plain text without a link.
  if (!NormalizeHttpLink(url)) return title;
  return "<A HREF=\"http://" + url + "\" target=\"_blank\">" + title + "</A>";
}

std::string SenderPart(const ContentRecord& record) {
  std::string sender = EscapeHtml(record.Name);
  if (sender.empty()) sender = "(不明)"_sj;
  std::string mail = EscapeHtml(record.EMail, HtmlPlace::AttributeValue);
  if (!NormalizeMailLink(mail)) return sender;
  return "<A HREF=\"mailto:" + mail + "\">" + sender + "</A>";
}

// The message as the tag policy leaves it, each CR LF a line end of the page.
std::string Message(const std::string& text, std::uint8_t htmlTag) {
  if (text.empty()) return "<BR>";
  // Filtered before the line breaks go in, so the tag policy cannot touch the BR tags added below.
  const std::string filtered = FilterHtmlTags(text, htmlTag);
  std::string message;
  std::size_t from = 0;
  // For "a\r\nb" the match is at 1: "a" and a BR are added, from becomes 3, and the append after
  // the loop adds "b". A lone CR or LF passes unchanged.
  for (std::size_t at; (at = filtered.find("\r\n", from)) != std::string::npos; from = at + 2) {
    message.append(filtered, from, at - from);
    message += "<BR>\r\n";
  }
  message.append(filtered, from);
  return message;
}

// The query that names the content to the download and to the object data.
std::string ContentQuery(std::string_view sessionText, int cubbetNumber, const ContentRecord& record) {
  // The session text goes in unencoded, which relies on its being digits only.
  return "Session=" + std::string(sessionText) + "&CubbetNo=" + std::to_string(cubbetNumber) +
         "&Content=" + std::to_string(record.Number);
}

// The row that shows the file from source, as its media type says. The file itself is only ever
// sent by /ObjectData under its sandbox: an SVG's script never becomes part of this page.
std::string EmbeddingRow(const std::string& source, const MediaType& media, std::string_view fileName) {
  std::string row = "<TR><TD>";
  switch (media.embedding) {
    case Embedding::Object:
      Append(row, "<OBJECT data=\"", source, "\" type=\"", media.type, "\" width=\"100%\"></OBJECT>");
      break;
    case Embedding::Document:
      Append(row, "<OBJECT data=\"", source, "\" type=\"", media.type, "\" width=\"100%\" height=\"600\"></OBJECT>");
      break;
    case Embedding::Image:
      Append(row, "<IMG src=\"", source, "\" alt=\"", EscapeHtml(fileName, HtmlPlace::AttributeValue),
             "\" style=\"max-width: 100%\">");
      break;
    case Embedding::Video:
      Append(row, "<VIDEO src=\"", source, "\" controls preload=\"metadata\" style=\"max-width: 100%\"></VIDEO>");
      break;
    case Embedding::Audio:
      Append(row, "<AUDIO src=\"", source, "\" controls preload=\"metadata\"></AUDIO>");
      break;
  }
  return row + "</TD></TR>\r\n";
}

// The file's name in a path or a query is percent-encoded, so that any name stays one segment or
// one value.
std::string FileRows(CubbetSystem& system, int cubbetNumber, std::string_view sessionText, const ContentRecord& record,
                     DisplayPage page, bool objectTag) {
  const std::string query = ContentQuery(sessionText, cubbetNumber, record);
  std::string rows = "<TR><TD width=150>ファイル名</TD><TD><A HREF=\"./"_sj + PercentEncode(record.FileName) + "?" +
                     query + "\"> " + EscapeHtml(record.FileName) + "</A></TD></TR>\r\n";
  if (page == DisplayPage::RunOfContents) return rows + "</TABLE>\r\n" + "</TD></TR>\r\n";
  rows += "</TABLE></TD></TR>\r\n";
  if (!objectTag) return rows;
  std::error_code error;
  if (!std::filesystem::exists(ContentFilePath(system.store, cubbetNumber, record), error)) return rows;
  const MediaType media = MediaTypeFor(FileExtension(record.FileName), MediaTableOf(system.deployment()));
  if (media.type == kOctetStreamType) return rows;
  return rows +
         EmbeddingRow("./ObjectData?" + query + "&FileName=" + PercentEncode(record.FileName), media, record.FileName);
}

}  // namespace

std::string ContentBlock(CubbetSystem& system, int cubbetNumber, std::string_view sessionText,
                         const ContentRecord& record, DisplayPage page, bool objectTag) {
  std::string block = Row("番号"_sj, std::to_string(record.Number));
  block += Row("タイトル"_sj, TitlePart(record));
  block += Row("送信者"_sj, SenderPart(record));
  block += Row("送信日時"_sj, DateTimeToText(record.DateTime));
  if (record.IsFile) return block + FileRows(system, cubbetNumber, sessionText, record, page, objectTag);
  const std::string text = ReadContentFile(system.store, cubbetNumber, record);
  block += "</TABLE></TD></TR>\r\n";
  block += "<TR><TD>\r\n";
  block += Message(text, system.store.config.Get()->HtmlTag);
  block += "\r\n";
  block += "</TD></TR>\r\n";
  return block;
}

}  // namespace cubbet
