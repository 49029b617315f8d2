#include "pages/object_data_page.h"

#include <optional>
#include <string_view>
#include <utility>

#include "common/number_field.h"
#include "pages/attachment_header.h"
#include "pages/mime_type.h"
#include "pages/readable_cubbet.h"
#include "platform/cp932_characters.h"
#include "platform/http/body_file.h"
#include "session/session_table.h"
#include "store/cubbet_folder.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

// A name that can only be a file of the cubbet's own folder. The name comes from the link, not
// from Content.dat, so a separator (a backslash that is the trail byte of a double-byte character
// is none), "..", a NUL byte that would end the path early and an empty name are all refused.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos || name.find("..") != std::string_view::npos) {
    return false;
  }
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = Cp932CharLength(name, at);
    if (length == 1 && (name[at] == '\\' || name[at] == '/' || name[at] == ':')) return false;
    at += length;
  }
  return true;
}

// Content.dat is not read and no lock is taken: the file, named by the link, is enough.
void SendObjectData(CubbetSystem& system, const Request& request, Response& response) {
  const FormFields& fields = request.QueryFields;
  const int cubbetNumber = NumberField(fields, "CubbetNo");
  const std::string fileName = fields.Value("FileName");
  const SessionRef session = CheckSession(system.session, fields.Value("Session"), request);
  if (!ReadableCubbet(system, session, cubbetNumber) || !IsPlainFileName(fileName)) return;
  std::optional<BodyFile> file = BodyFile::Open(CubbetFolderPath(system.store, cubbetNumber) + "/" +
                                                std::to_string(NumberField(fields, "Content")) + "_" + fileName);
  if (!file) return;
  SetAttachmentHeader(response, fileName, Disposition::Inline);
  response.ContentType = MimeTypeFor(FileExtension(fileName), MediaTableOf(system.deployment()));
  response.FileBody = std::move(file);
}

}  // namespace

void ObjectDataHandler(CubbetSystem& system, const Request& request, Response& response, const std::string&) {
  SendObjectData(system, request, response);
  response.SetCustomHeader("Content-Security-Policy", "sandbox");
}

}  // namespace cubbet
