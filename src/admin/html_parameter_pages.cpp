#include "admin/html_parameter_pages.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "admin/administrator_menu.h"
#include "admin/administrator_session.h"
#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/hidden_fields.h"
#include "common/html_filters.h"
#include "platform/cp932.h"
#include "platform/cp932_characters.h"
#include "platform/ini_file.h"
#include "store/html_parameters.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

// One input of the form. Its name is also the [_HTML_] key of the text it edits.
struct ParameterField {
  std::string_view label;  // UTF-8
  std::string_view name;
  int size;
  std::size_t maxLength;  // in characters, as the form's MAXLENGTH
};

constexpr ParameterField kFields[] = {
    {"BODY:background ", "BodyBackground", 50, 80},
    {"BODY:bgcolor ", "BodyBgcolor", 10, 7},
    {"BODY:textcolor ", "BodyTextcolor", 10, 7},
    {"未使用:border ", "FreeBorder", 10, 2},
    {"未使用:bordercolor ", "FreeBordercolor", 10, 7},
    {"未使用:background ", "FreeBackground", 50, 80},
    {"未使用:bgcolor ", "FreeBgcolor", 10, 7},
    {"未使用:textsize ", "FreeTextsize", 10, 2},
    {"未使用:textcolor ", "FreeTextcolor", 10, 7},
    {"使用中:border ", "UsedBorder", 10, 2},
    {"使用中:bordercolor ", "UsedBordercolor", 10, 7},
    {"使用中:background ", "UsedBackground", 50, 80},
    {"使用中:bgcolor ", "UsedBgcolor", 10, 7},
    {"使用中:textsize ", "UsedTextsize", 10, 2},
    {"使用中:textcolor ", "UsedTextcolor", 10, 7},
    {"PlazaTitle:border ", "PlazaBorder", 10, 2},
    {"PlazaTitle:bordercolor ", "PlazaBordercolor", 10, 7},
    {"PlazaTitle:background ", "PlazaBackground", 50, 80},
    {"PlazaTitle:bgcolor ", "PlazaBgcolor", 10, 7},
    {"PlazaTitle:textsize ", "PlazaTextsize", 10, 2},
    {"PlazaTitle:textcolor ", "PlazaTextcolor", 10, 7},
    {"PageTitle:textsize ", "TitleTextsize", 10, 2},
    {"PageTitle:textcolor ", "TitleTextcolor", 10, 7},
    {"SettingTable:border ", "TableBorder", 10, 2},
    {"SettingTable:bordercolor ", "TableBordercolor", 10, 7},
    {"SettingTable:background ", "TableBackground", 50, 80},
    {"SettingTable:bgcolor ", "TableBgcolor", 10, 7},
    {"ContentsTable:border ", "ContentsBorder", 10, 2},
    {"ContentsTable:bordercolor ", "ContentsBordercolor", 10, 7},
    {"ContentsTable:background ", "ContentsBackground", 50, 80},
    {"ContentsTable:bgcolor ", "ContentsBgcolor", 10, 7},
};

// The stored texts are escaped already, so each goes into its VALUE as it is; a browser sends back
// the text it shows, which is escaped again on the way in.
std::string FieldRow(const ParameterField& field, const THtmlData& data) {
  std::string row = "<TR><TD>";
  row += Utf8ToCp932(field.label);
  row += "</TD>\r\n<TD><INPUT TYPE=\"text\" SIZE=";
  row += std::to_string(field.size);
  row += " MAXLENGTH=";
  row += std::to_string(field.maxLength);
  row += " NAME=\"";
  row += field.name;
  row += "\" VALUE=\"";
  row += HtmlText(data, field.name);
  row += "\"></TD></TR>\r\n";
  return row;
}

// A posted text as it is stored: no longer than the form lets a browser send, as it reads back from
// _Cubbet.ini, and escaped for the attributes of the tags and the form that it goes into.
std::string StoredText(std::string_view posted, std::size_t maxLength) {
  return EscapeHtml(StorableIniValue(CutToCharacters(posted, maxLength)), HtmlPlace::AttributeValue);
}

// Every field is written; one that was not posted empties its text.
void ApplyPostedTexts(const FormFields& fields, THtmlData& data) {
  for (const ParameterField& field : kFields)
    HtmlText(data, field.name) = StoredText(fields.Value(field.name), field.maxLength);
}

}  // namespace

std::string HtmlParametersPage(const CubbetSystem& system, const AdministratorSession& administrator) {
  const auto parameters = system.store.page.Get();
  std::string page = PageTitle(system.store, "ＨＴＭＬパラメータの設定"_sj);
  page += "<FORM METHOD=\"POST\" ACTION=\"./UpdateHtml\">\r\n";
  page += SessionField(administrator.SessionText());
  page += parameters->Tags.TableTag;
  for (const ParameterField& field : kFields) page += FieldRow(field, parameters->Data);
  page += "</TABLE>\r\n";
  page += SubmitResetBar();
  page += "</FORM>\r\n";
  page += AdministratorMenu(administrator,
                            MenuButton::Config | MenuButton::Plaza | MenuButton::Logoff | MenuButton::SystemLog);
  return page;
}

void SetHtmlHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const AdministratorSession administrator =
      AdmitAdministrator(system, request.ContentFields.Value("Session"), request, response);
  if (!administrator) return;
  response.Content = PageFrame(system.store, "<TITLE>Setting HTML Parameter</TITLE>\r\n", "",
                               PageBanner(system.store) + HtmlParametersPage(system, administrator));
}

void UpdateHtmlHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  const AdministratorSession administrator =
      AdmitAdministrator(system, request.ContentFields.Value("Session"), request, response);
  if (!administrator) return;
  // A failed save is logged; the page does not mention it, and the new texts hold in memory.
  ChangeHtmlParameters(system.store, [&](THtmlData& data) { ApplyPostedTexts(request.ContentFields, data); });
  std::string body = PageBanner(system.store);
  body += "<H3>HTML パラメータを更新しました</H3>\r\n"_sj;
  body += HtmlParametersPage(system, administrator);
  response.Content = PageFrame(system.store, "<TITLE>Update HTML Parameter</TITLE>\r\n", "", body);
}

}  // namespace cubbet
