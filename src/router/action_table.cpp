/*
 * Maps a request's method and path to the page function that answers it, together with the
 * cross-site rule and the log line forms that go with that page. FindAction goes through the table
 * from its first row, asks Takes about each one, and falls back to DefaultAction when none agrees.
 * The table is a compile-time constant, so the references and the span handed out stay valid for
 * the whole run and need no lock.
 */
#include "router/action_table.h"

#include <algorithm>
#include <array>

#include "admin/config_page.h"
#include "admin/halt_page.h"
#include "admin/html_parameter_pages.h"
#include "admin/logoff_page.h"
#include "admin/system_log_pages.h"
#include "admin/update_cfg_page.h"
#include "pages/cancel_cubbet_page.h"
#include "pages/content_display_page.h"
#include "pages/contents_list_page.h"
#include "pages/cubbet_settings_page.h"
#include "pages/delete_content_page.h"
#include "pages/download_page.h"
#include "pages/logon_page.h"
#include "pages/object_data_page.h"
#include "pages/plaza_page.h"
#include "pages/put_file_page.h"
#include "pages/put_text_page.h"
#include "pages/resumable_upload_page.h"
#include "pages/uploaded_page.h"
#include "platform/ascii_case.h"
#include "router/default_routing.h"
#include "router/set_cgi_dir.h"

namespace cubbet {
namespace {

using L = RequestLineForm;
using M = MethodType;
using X = CrossSitePost;

// IsEntry tests the normal form for Entry, so giving a row kEntry also makes it an entry action,
// not just a row with another log line.
constexpr L kEntry = L::Entry, kVerboseEntry = L::StandardWithHost;

// DefaultAction picks its row by position and IsConfig tests for number 1, so a new row belongs at
// the end. The array size must grow with it: a size larger than the list would leave a row with a
// null path, which Takes cannot read. SetCgiDirHandler looks up POST "/Config" here and would get
// the default action if that row changed its path or method.
constexpr std::array<ActionItem, 26> kActions = {{
    {1, "WebActionConfig", "/Config", M::Post, X::Refused, kEntry, kVerboseEntry, ConfigHandler},
    {2, "WebActionUpdateCfg", "/UpdateCfg", M::Post, X::Refused, L::Short, L::Standard, UpdateCfgHandler},
    {3, "WebActionPlaza", "/Plaza", M::Any, X::Served, kEntry, kVerboseEntry, PlazaHandler},
    {4, "WebActionLogon", "/Logon", M::Post, X::Refused, kEntry, kVerboseEntry, LogonHandler},
    {5, "WebActionCubbetCfg", "/CubbetCfg", M::Post, X::Refused, L::Standard, L::Standard, CubbetCfgHandler},
    {6, "WebActionGetContent", "/GetContent", M::Any, X::Served, L::Standard, L::Standard, GetContentHandler},
    {7, "WebActionDownload", "/Download", M::Any, X::Served, L::Standard, L::Standard, DownloadHandler},
    {8, "WebActionLogoff", "/Logoff", M::Get, X::Served, L::Standard, L::Standard, LogoffHandler},
    {9, "WebActionHalt", "/Halt", M::Post, X::Refused, L::Standard, L::Standard, HaltHandler},
    {10, "WebActionSetting", "/Setting", M::Post, X::Served, L::Short, L::Standard, SettingHandler},
    {11, "WebActionContents", "/Contents", M::Post, X::Served, L::Standard, L::Standard, ContentsHandler},
    {12, "WebActionPutText", "/PutText", M::Post, X::Refused, L::Upload, L::Upload, PutTextHandler},
    {13, "WebActionPutFile", "/PutFile", M::Post, X::Refused, L::Upload, L::Upload, PutFileHandler},
    {14, "WebActionCancel", "/Cancel", M::Post, X::Refused, L::Standard, L::Standard, CancelHandler},
    {15, "WebActionDeleteContent", "/DeleteCont", M::Post, X::Refused, L::Standard, L::Standard, DeleteContHandler},
    {16, "WebActionObjectData", "/ObjectData", M::Get, X::Served, L::Standard, L::Standard, ObjectDataHandler},
    {17, "WebActionSystemLog", "/SystemLog", M::Get, X::Served, L::Standard, L::Standard, SystemLogHandler},
    {18, "WebActionDefault", "/Default", M::Get, X::Served, L::Default, L::Default, DefaultRouting},
    {19, "WebActionDeleteLog", "/DeleteLog", M::Post, X::Refused, L::Standard, L::Standard, DeleteLogHandler},
    {20, "WebActionSetHtml", "/SetHtml", M::Post, X::Served, L::Standard, L::Standard, SetHtmlHandler},
    {21, "WebActionUpdateHtml", "/UpdateHtml", M::Post, X::Refused, L::Short, L::Standard, UpdateHtmlHandler},
    {22, "WebActionBbs", "/Bbs", M::Any, X::Served, kEntry, kVerboseEntry, BbsHandler},
    {23, "WebActionAllContents", "/AllContent", M::Any, X::Served, L::Standard, L::Standard, AllContentHandler},
    {24, "WebActionSetCgiDir", "/SetCgiDir", M::Post, X::Refused, L::None, L::None, SetCgiDirHandler},
    {25, "WebActionUpload", "/Upload", M::Any, X::Refused, L::Resumable, L::Resumable, ResumableUploadHandler,
     PathMatch::WithItems},
    {26, "WebActionUploaded", "/Uploaded", M::Post, X::Refused, L::Upload, L::Upload, UploadedHandler},
}};

// RefuseCrossSitePost lets a GET through before it looks at the origin, so Refused on a Get row
// would have no effect; the build stops instead.
static_assert(std::ranges::all_of(kActions,
                                  [](const ActionItem& item) {
                                    return item.crossSitePost == X::Served || item.method != M::Get;
                                  }),
              "an action refused to another site's POST takes POST");

// The method is compared with regard to case, unlike the path, and a method other than GET and
// POST can match only rows marked Any.
bool Takes(const ActionItem& item, std::string_view method, std::string_view pathInfo) {
  const bool methodMatches = item.method == M::Any || (item.method == M::Get && method == "GET") ||
                             (item.method == M::Post && method == "POST");
  if (!methodMatches) return false;
  const std::string_view path = item.pathInfo;
  // The length test comes first, so that the index stays inside pathInfo. For "/Upload/7" the
  // character at index 7 is "/", and the seven before it are compared with the row's path.
  // "/Uploaded" has "e" there, fails the whole comparison below and is left for its own row.
  if (item.pathMatch == PathMatch::WithItems && pathInfo.size() > path.size() && pathInfo[path.size()] == '/') {
    return EqualsNoCase(path, pathInfo.substr(0, path.size()));
  }
  return EqualsNoCase(path, pathInfo);
}

}  // namespace

std::span<const ActionItem> ActionTable() { return kActions; }

// Index 17 counts from zero and is the row numbered 18, "/Default"; it must follow that row if the
// table is reordered.
const ActionItem& DefaultAction() { return kActions[17]; }

// A known path with the wrong method also ends at the default action: GET "/Config" finds a row
// that takes only POST.
const ActionItem& FindAction(std::string_view method, std::string_view pathInfo) {
  const auto found = std::find_if(kActions.begin(), kActions.end(),
                                  [&](const ActionItem& item) { return Takes(item, method, pathInfo); });
  return found == kActions.end() ? DefaultAction() : *found;
}

}  // namespace cubbet
