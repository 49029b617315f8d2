/*
 * Runs a test system behind a real HTTP server and talks to it over sockets. The constructor joins
 * the two: requests go to the module's handler and the server's error texts to the system's log.
 * Get and Post each use a connection of their own.
 */
#include "support/served_site.h"

#include <utility>

#include "router/web_module.h"
#include "startup/command_line.h"

namespace cubbet::testing {

ServedSite::ServedSite(Deployment deployment) : test_(std::move(deployment)) {
  HttpServerOptions options;
  // Port 0 lets the system pick a free port, so that sites can run side by side; Port() tells
  // which one it was.
  options.port = 0;
  options.maxBody = system().deployment().maxUpload;
  options.wwwDirectory = CUBBET_SOURCE_WWW;
  options.spoolDirectory = test_.site.path() / kSpoolFolder;
  // The session's uploads and the server must be given the same spool folder, and it is opened
  // before the server starts.
  system().session.uploads.Open(options.spoolDirectory);
  server_ = std::make_unique<HttpServer>(
      options, [this](const Request& request, Response& response) { HandleModuleRequest(system(), request, response); },
      [this](const std::string& text) { ReportInternalError(system().log, text); });
  server_->Start();
}

// The handlers reach test_ through this, so the server stops while both still exist.
ServedSite::~ServedSite() { server_->Stop(); }

HttpReply ServedSite::Get(const std::string& target) {
  return SendRawRequest(server_->Port(), "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
}

HttpReply ServedSite::Post(const std::string& target, const std::string& form) {
  return SendRawRequest(server_->Port(), "POST " + target +
                                             " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                             std::to_string(form.size()) + "\r\n\r\n" + form);
}

std::string SessionOf(const std::string& page) {
  const std::string field = "NAME=\"Session\" VALUE=\"";
  const std::size_t at = page.find(field);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + field.size();
  // For VALUE="57" begin stands on the 5 and the quote is found two further on, giving 57. With no
  // closing quote, the rest of the page is returned.
  return page.substr(begin, page.find('"', begin) - begin);
}

}  // namespace cubbet::testing
