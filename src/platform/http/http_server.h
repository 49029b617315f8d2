#pragma once
// The embedded web server: the module mounted at "/ALIAS/cgi_cubbet.dll" (matched without regard to
// case), the site's static pages at "/ALIAS/", the health check at "/ALIAS/healthz", and "/"
// redirected to "/ALIAS/".
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/http/answer_headers.h"
#include "platform/http/connection_deadlines.h"
#include "platform/http/handler_pool.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/http/server_figures.h"
#include "platform/http/trusted_proxies.h"
#include "platform/wait_clock.h"

namespace cubbet {

// The most fields a query or a form body may have. The contents list's delete form sends one field
// per ticked content, so the cap is generous.
inline constexpr std::size_t kMaxFormFields = 4000;

// A body of more bytes is received into a file, not memory, so that many uploads at once cannot take
// the server's memory; nearly every form stays below it.
inline constexpr std::size_t kSpoolThreshold = std::size_t{1024} * 1024;

struct HttpServerOptions {
  std::string listenAddress = "127.0.0.1";     // IPv4 or IPv6 literal
  std::uint16_t port = 8080;                   // 0 picks a free port (see HttpServer::Port)
  std::string alias = "cubbet";                // empty mounts the module at "/cgi_cubbet.dll"
  std::filesystem::path wwwDirectory;          // the static pages
  std::int64_t maxBody = 100LL * 1024 * 1024;  // a multipart body (an upload)
  std::int64_t maxForm = 2LL * 1024 * 1024;    // any other body: a form is small
  std::filesystem::path spoolDirectory;        // created by Start, for the owner only
  std::size_t spoolThreshold = kSpoolThreshold;
  // A query or a form body of more fields is refused before it is parsed: parsed fields take many
  // times the memory of their text.
  std::size_t maxFields = kMaxFormFields;
  // The module handlers run on these workers; a request waits in their queue for its turn and gets
  // 503 when the queue is full or it has waited the longest wait.
  HandlerPool::Limits handlers;
  unsigned connectionThreads = 4;  // each polls its share of the connections
  unsigned connectionLimit = 10000;
  unsigned perAddressLimit = 16;           // connections of one client (IPv6: one /64)
  unsigned connectionTimeoutSeconds = 60;  // idle time after which a connection is dropped
  // The peers whose X-Forwarded-For names the client of their requests (see ForwardedClientAddress);
  // their own connections have no per-address limit.
  TrustedProxies trustedProxies;
  // A request head must arrive within its time, and a body at a floor rate.
  ConnectionDeadlines::Limits deadlines;
  std::shared_ptr<WaitClock> waitClock = SteadyWaitClock();  // what the grace of Stop is measured by
  // The sources that may show the pages in a frame (see AnswerHeaders), checked by whoever sets them.
  std::string frameAncestors = kOwnFrameAncestors;
  // Whether the health check at "/ALIAS/healthz" answers that the service is up. Called on the
  // connection threads, so it must not wait.
  std::function<bool()> serviceReady = [] { return true; };
};

// The module handler and the error reporter run on the handler workers, several at a time.
using ModuleHandler = std::function<void(const Request&, Response&)>;
// Called with the text of an exception that escaped the module handler (the client gets a fixed
// 500 page and never sees it).
using ErrorReporter = std::function<void(const std::string&)>;

class HttpServer {
 public:
  HttpServer(HttpServerOptions options, ModuleHandler module, ErrorReporter reportError);
  ~HttpServer();  // stops serving without grace; waits for running handlers
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Prepares the spool folder and starts listening; throws std::runtime_error when the folder cannot
  // hold unnamed files or the address cannot be bound.
  void Start();
  // Stops taking connections, gives the requests in progress up to grace to end (idle connections are
  // not waited for), then closes every connection, never runs the requests still waiting for a
  // handler and waits for the running handlers, so a handler must never call it. Idempotent.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds::zero());
  std::uint16_t Port() const;  // the bound port, valid after Start
  // Counted from construction on, across stops and starts.
  const ServerFigures& Figures() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cubbet
