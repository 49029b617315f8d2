/*
 * Builds a request in memory, with its query and body fields parsed, for tests that need no
 * server.
 */
#include "support/module_request.h"

#include <utility>

namespace cubbet::testing {

Request MakeRequest(std::string method, std::string pathInfo, std::string query, std::string content) {
  Request request;
  request.Method = std::move(method);
  request.ScriptName = "/cubbet/cgi_cubbet.dll";
  request.PathInfo = std::move(pathInfo);
  request.Query = std::move(query);
  request.QueryFields = FormFields::Parse(request.Query);
  request.ContentFields = FormFields::Parse(content);
  // This moves content away, so the fields have to be parsed from it first.
  request.SetContent(std::move(content));
  request.RemoteAddr = "127.0.0.1";
  return request;
}

}  // namespace cubbet::testing
