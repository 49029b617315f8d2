/*
 * Opens a test system's store and then drives page functions directly, with no server in between.
 * Post, Upload and Get build in memory the request a page would receive, and Run hands it over
 * together with the system and returns the filled response. SessionFor supplies the session id
 * that a form has to carry.
 */
#include "support/open_site.h"

#include <stdexcept>

#include "platform/cp932.h"
#include "session/session_table.h"
#include "startup/open_store.h"

namespace cubbet::testing {

using namespace literals;

OpenSite::OpenSite(Deployment deployment) : TestSystem(std::move(deployment)) {
  // Comes before OpenStore, so that the log can be written by the time the store opens.
  SetCgiDirectory();
  if (!OpenStore(*system)) throw std::runtime_error("the test site did not open");
  system->store.config.Update([](TConfig& c) { c.Status = true; });
}

namespace {

Request ModuleRequest(const char* method, const std::string& pathInfo) {
  Request request;
  request.Method = method;
  request.ScriptName = "/cubbet/cgi_cubbet.dll";
  request.PathInfo = pathInfo;
  request.RemoteAddr = kClientAddress;
  return request;
}

}  // namespace

Request OpenSite::Post(const std::string& pathInfo, const std::string& form) const {
  Request request = ModuleRequest("POST", pathInfo);
  request.SetContent(form);
  request.ContentLength = static_cast<std::int64_t>(form.size());
  request.ContentType = "application/x-www-form-urlencoded";
  // The raw text and its decoded fields are both set, so a page may read either; a change to one
  // alone would make them disagree.
  request.ContentFields = FormFields::Parse(form);
  return request;
}

Request OpenSite::Upload(const std::string& pathInfo, const std::string& contentType, const std::string& body) const {
  Request request = ModuleRequest("POST", pathInfo);
  request.SetContent(body);
  request.ContentLength = static_cast<std::int64_t>(body.size());
  request.ContentType = contentType;
  return request;
}

Request OpenSite::Get(const std::string& pathInfo, const std::string& query) const {
  Request request = ModuleRequest("GET", pathInfo);
  request.Query = query;
  request.QueryFields = FormFields::Parse(query);
  return request;
}

Response OpenSite::Run(PageFunction page, const Request& request, const std::string& host) {
  Response response;
  page(*system, request, response, host);
  return response;
}

std::string OpenSite::SessionFor(std::uint8_t accessKind, int cubbetNumber) {
  const int slot = OpenSession(system->session, Post("/Logon", ""), kTestHostName);
  // The reference is empty when OpenSession found no slot, and the check below turns that into an
  // exception.
  const SessionRef session = SessionAt(system->session, slot);
  if (!session) throw std::runtime_error("no session slot left");
  // The binding is written straight into the entry, so no password is needed and the cubbet need
  // not be claimed first.
  session.entry->Binding = {accessKind, cubbetNumber};
  return std::to_string(session.entry->SessionId);
}

std::string OpenSite::CannotAccess() const {
  return "<HTML><HEAD><TITLE>Cannot Access</TITLE></HEAD>\r\n" + system->store.page.Get()->Tags.BodyTag +
         "<H3>アクセス権がありません</H3><HR>\r\n</BODY></HTML>\r\n"_sj;
}

}  // namespace cubbet::testing
