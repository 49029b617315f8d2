#include "platform/http/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/http/answer_headers.h"
#include "platform/http/body_file.h"
#include "platform/http/body_spool.h"
#include "platform/http/byte_range.h"
#include "platform/http/client_connections.h"
#include "platform/http/connection_deadlines.h"
#include "platform/http/forwarded_client.h"
#include "platform/http/handler_pool.h"
#include "platform/http/if_none_match.h"
#include "platform/http/listen_socket.h"
#include "platform/http/remote_address.h"
#include "platform/http/request_framing.h"
#include "platform/http/request_target.h"
#include "platform/http/requests_in_progress.h"
#include "platform/http/site_route.h"
#include "platform/http/static_files.h"

namespace cubbet {
namespace {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The answers the server gives on its own. Their pages are fixed texts that never carry request data.
struct FixedAnswer {
  unsigned status;
  std::string_view reason;
};

constexpr FixedAnswer kMovedPermanently{301, "Moved Permanently"};
constexpr FixedAnswer kFound{302, "Found"};
constexpr FixedAnswer kBadRequest{400, "Bad Request"};
constexpr FixedAnswer kNotFound{404, "Not Found"};
constexpr FixedAnswer kMethodNotAllowed{405, "Method Not Allowed"};
constexpr FixedAnswer kContentTooLarge{413, "Content Too Large"};
constexpr FixedAnswer kRangeNotSatisfiable{416, "Range Not Satisfiable"};
constexpr FixedAnswer kInternalError{500, "Internal Server Error"};
constexpr FixedAnswer kNotImplemented{501, "Not Implemented"};
constexpr FixedAnswer kBusy{503, "Service Unavailable"};
constexpr FixedAnswer kInsufficientStorage{507, "Insufficient Storage"};

constexpr int kLowestStatus = 100;
constexpr int kHighestStatus = 599;

struct ResponseDeleter {
  void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};
using ResponseHandle = std::unique_ptr<MHD_Response, ResponseDeleter>;

std::string FixedPage(const FixedAnswer& answer) {
  const std::string title = std::to_string(answer.status) + " " + std::string(answer.reason);
  return "<HTML><HEAD><TITLE>" + title + "</TITLE></HEAD><BODY><H1>" + title + "</H1></BODY></HTML>\r\n";
}

void DeleteBody(void* body) { delete static_cast<std::string*>(body); }

// The page goes out of the string it was built in, which the response owns from then on: a page is
// never copied on its way out.
ResponseHandle BufferResponse(std::string body) {
  auto* owned = new std::string(std::move(body));
  ResponseHandle response(
      MHD_create_response_from_buffer_with_free_callback_cls(owned->size(), owned->data(), &DeleteBody, owned));
  if (!response) delete owned;
  return response;
}

// Sent with sendfile from the descriptor, which the response owns from then on and closes when it is
// destroyed.
ResponseHandle FileResponse(BodyFile& file, std::uint64_t offset, std::uint64_t length) {
  ResponseHandle response(MHD_create_response_from_fd_at_offset64(length, file.Descriptor(), offset));
  if (response) file.Release();
  return response;
}

bool AddHeader(MHD_Response* response, const std::string& name, const std::string& value) {
  return MHD_add_response_header(response, name.c_str(), value.c_str()) == MHD_YES;
}

// A control byte in a header value could end the header or the head of the answer (CR, LF), or cut
// the value short (NUL); only a tab may stand there.
bool IsSafeHeaderValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

MHD_Result CollectHeader(void* headers, MHD_ValueKind, const char* name, const char* value) {
  try {
    static_cast<HeaderList*>(headers)->emplace_back(name, value == nullptr ? "" : value);
    return MHD_YES;
  } catch (...) {
    return MHD_NO;
  }
}

HeaderList RequestHeaders(MHD_Connection* connection) {
  HeaderList headers;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectHeader, &headers);
  return headers;
}

std::string RequestHeader(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value == nullptr ? std::string() : std::string(value);
}

// 0 without the header; a length too large to represent counts as the largest one.
std::int64_t DeclaredContentLength(MHD_Connection* connection) {
  const std::string text = RequestHeader(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  constexpr auto kLargest = std::numeric_limits<std::int64_t>::max();
  if (error == std::errc::result_out_of_range || length > static_cast<std::uint64_t>(kLargest)) return kLargest;
  return error == std::errc() ? static_cast<std::int64_t>(length) : 0;
}

int SocketOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  return info == nullptr ? -1 : info->connect_fd;
}

std::string ClientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  return info == nullptr ? std::string() : RemoteAddressText(info->client_addr);
}

// The request target reaches the server undecoded, so that ScriptName keeps the client's spelling.
std::size_t KeepEscapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

bool IsMultipart(std::string_view contentType) { return StartsWithNoCase(contentType, "multipart/"); }

// The bytes of a resumable upload, appended as they come.
bool IsOffsetStream(std::string_view contentType) {
  return EqualsNoCase(contentType, "application/offset+octet-stream");
}

// A body that carries a file, limited by --max-body; any other is a form, limited by --max-form and
// read as its fields.
bool CarriesFile(std::string_view contentType) { return IsMultipart(contentType) || IsOffsetStream(contentType); }

// Every connection takes a descriptor, and so do the files being sent and the spooled bodies: the
// soft limit of descriptors (often 1024) is raised toward the hard one as far as the connections
// need.
void MakeRoomForDescriptors(unsigned connections) {
  constexpr rlim_t kOtherFiles = 1024;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, rlim_t{connections} * 2 + kOtherFiles);
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = wanted;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// The server counts the connections against its limit itself, and makes room for a new one at the
// limit. MHD must accept beyond it for that, and splits its own limit among the connection threads
// however unevenly the clients come to them: so it is set well above.
unsigned MhdConnectionLimit(const HttpServerOptions& options) {
  return options.connectionLimit * 2 + options.connectionThreads;
}

std::uint64_t ByteLimit(std::int64_t option) { return static_cast<std::uint64_t>(std::max<std::int64_t>(option, 0)); }

}  // namespace

struct HttpServer::Impl {
  // A fixed answer in place of the module's, and for a failure of the server's own the text for the
  // error reporter.
  struct Refusal {
    FixedAnswer answer;
    std::string report;
  };

  // Where a request stands. The head and the body are read on a connection thread; a module
  // request then waits, its connection suspended, while a handler worker runs the module; the
  // answer is queued on the connection thread once the worker has resumed the connection.
  enum class Stage { Head, Body, Handling };

  // Counts a connection suspended for a handler, so that a stop can wait until each has been
  // resumed and taken up again: the web server may not be stopped with a suspended connection.
  class Suspension {
   public:
    explicit Suspension(std::atomic<unsigned>& suspended) : suspended_(suspended) { ++suspended_; }
    ~Suspension() {
      --suspended_;
      suspended_.notify_all();
    }
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;

   private:
    std::atomic<unsigned>& suspended_;
  };

  // One request in progress: created when its request line arrives, freed when MHD is done with it,
  // and with it the spooled body.
  struct Exchange {
    Exchange(std::string target, RequestsInProgress& requests) : inProgress(requests), rawTarget(std::move(target)) {}
    // MHD is done with the request only once the answer has gone out whole or was given up.
    ~Exchange() {
      if (afterSent) afterSent();
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    RequestsInProgress::Entry inProgress;
    std::string rawTarget;
    Stage stage = Stage::Head;
    SiteRoute route;                // decided from the head
    std::uint64_t bodyLimit = 0;    // by the kind of body: an upload may be large, a form may not
    std::uint64_t received = 0;     // bytes of the body so far
    std::optional<BodySpool> body;  // a module's, until the body is refused or handed to the module
    std::optional<Refusal> refusal;
    Request request;
    // Set by the handler worker before it resumes the connection.
    std::optional<Response> response;
    std::function<void()> afterSent;  // the module's, once it has answered
    std::optional<Suspension> suspension;
    std::optional<Gauge::Held> waiting;  // from the hand-over until a worker takes the request up

    void Refuse(Refusal why) {
      refusal = std::move(why);
      body.reset();  // a spooled file's room is given back at once
    }
  };

  // One TCP connection, from MHD's start notice to its close notice.
  struct Connection {
    ClientConnections::Counted counted;
    // The request in progress. Owned here because MHD does not report the end of every request
    // whose line it has logged (one whose query does not fit its memory, say).
    std::unique_ptr<Exchange> exchange;
  };

  Impl(HttpServerOptions serverOptions, ModuleHandler moduleHandler, ErrorReporter errorReporter)
      : options(std::move(serverOptions)),
        module(std::move(moduleHandler)),
        reportError(std::move(errorReporter)),
        maxBody(ByteLimit(options.maxBody)),
        maxForm(ByteLimit(options.maxForm)),
        clients(options.perAddressLimit, options.trustedProxies) {}

  // MHD's own per-address limit counts whole IPv6 addresses, so the server counts its clients
  // itself. The accept policy turns away a client that has its share at once; as the connection
  // threads accept at the same time, the start notice checks and counts again in one step and shuts
  // down a connection that came in between, which MHD then closes. The close notice gives back.
  static MHD_Result OnAccept(void* self, const sockaddr* address, socklen_t) {
    Impl& impl = *static_cast<Impl*>(self);
    // A stopping server takes no new client. MHD_quiesce_daemon would say so to the connection
    // threads, but it races with their own removal of the listening socket from their epoll sets and
    // then aborts the process (libmicrohttpd 0.9.75), so the refusal is made here.
    if (impl.stopping) return MHD_NO;
    try {
      return impl.clients.HasRoomFor(RemoteAddressText(address)) ? MHD_YES : MHD_NO;
    } catch (...) {
      return MHD_NO;
    }
  }

  static void OnConnection(void* self, MHD_Connection* connection, void** socketContext,
                           MHD_ConnectionNotificationCode code) {
    Impl& impl = *static_cast<Impl*>(self);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      impl.deadlines->Forget(*socketContext);
      delete static_cast<Connection*>(*socketContext);
      *socketContext = nullptr;
      return;
    }
    *socketContext = nullptr;  // its requests are then refused by closing the connection
    const int socket = SocketOf(connection);
    try {
      if (auto* owner = impl.Admit(connection)) {
        *socketContext = owner;
        impl.deadlines->Watch(owner, socket);
        return;
      }
    } catch (...) {
      // Out of memory: refused like a client over its share.
    }
    shutdown(socket, SHUT_RDWR);
  }

  // A new client is let in even when the server holds its most connections: the connection that
  // has waited longest for a request head makes room, as the one least likely to be missed. Null
  // when the client has its share, or no connection can make room.
  Connection* Admit(MHD_Connection* connection) {
    std::optional<ClientConnections::Counted> counted = clients.TryCount(ClientAddress(connection));
    if (!counted) return nullptr;
    if (clients.Open() > options.connectionLimit && !deadlines->ShutDownLongestWaiting()) return nullptr;
    return new Connection{std::move(*counted), nullptr};
  }

  static Connection* ConnectionOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info == nullptr ? nullptr : static_cast<Connection*>(info->socket_context);
  }

  static void* OnRequestLine(void* self, const char* uri, MHD_Connection* connection) {
    Connection* owner = ConnectionOf(connection);
    if (owner == nullptr) return nullptr;
    try {
      owner->exchange = std::make_unique<Exchange>(uri, static_cast<Impl*>(self)->inProgress);
      return owner->exchange.get();
    } catch (...) {
      owner->exchange.reset();
      return nullptr;  // the request is then refused by closing the connection
    }
  }

  static void OnCompleted(void* self, MHD_Connection* connection, void** requestContext, MHD_RequestTerminationCode) {
    Connection* owner = ConnectionOf(connection);
    if (owner != nullptr) {
      if (owner->exchange.get() == *requestContext) owner->exchange.reset();
      static_cast<Impl*>(self)->deadlines->AnswerSent(owner);
    }
    *requestContext = nullptr;
  }

  static MHD_Result OnRequest(void* self, MHD_Connection* connection, const char*, const char* method,
                              const char* version, const char* uploadData, std::size_t* uploadSize,
                              void** requestContext) {
    auto* exchange = static_cast<Exchange*>(*requestContext);
    if (exchange == nullptr) return MHD_NO;
    try {
      return static_cast<Impl*>(self)->Answer(connection, *exchange, method, version, uploadData, uploadSize);
    } catch (...) {
      return MHD_NO;  // out of memory while reading the request: drop the connection
    }
  }

  MHD_Result Answer(MHD_Connection* connection, Exchange& exchange, const char* method, const char* version,
                    const char* uploadData, std::size_t* uploadSize) {
    switch (exchange.stage) {
      case Stage::Head:
        return Begin(connection, exchange, method, version);
      case Stage::Body:
        if (*uploadSize > 0) {
          Receive(connection, exchange, std::string_view(uploadData, *uploadSize));
          *uploadSize = 0;
          return MHD_YES;
        }
        return Complete(connection, exchange, method);
      case Stage::Handling:
        return Deliver(connection, exchange);
    }
    return MHD_NO;
  }

  // Called once the head has arrived, before a byte of the body is read. What can be refused from
  // the head alone is answered at once, and the connection closed; anything else is answered once
  // the request is complete, so that its connection can stay open for the next one.
  MHD_Result Begin(MHD_Connection* connection, Exchange& exchange, std::string_view method, std::string_view version) {
    deadlines->HeadArrived(ConnectionOf(connection));
    // The connection is closed after the refusal: where its next request begins is not known.
    switch (JudgeFraming(version, RequestHeaders(connection))) {
      case Framing::Sound:
        break;
      case Framing::Ambiguous:
        return QueueFixedPage(connection, kBadRequest, {{MHD_HTTP_HEADER_CONNECTION, "close"}});
      case Framing::UnknownCoding:
        return QueueFixedPage(connection, kNotImplemented, {{MHD_HTTP_HEADER_CONNECTION, "close"}});
    }
    const RequestTarget target = SplitRequestTarget(exchange.rawTarget);
    exchange.route = RouteRequestPath(options.alias, target.path);
    exchange.bodyLimit = maxForm;  // a body that no page reads is read and dropped
    if (auto* moduleRoute = std::get_if<ModuleRoute>(&exchange.route)) {
      if (const auto answered = BeginModuleRequest(connection, exchange, method, target.query, *moduleRoute)) {
        return *answered;
      }
    } else if (static_cast<std::uint64_t>(DeclaredContentLength(connection)) > exchange.bodyLimit) {
      return QueueFixedPage(connection, kContentTooLarge);
    }
    exchange.stage = Stage::Body;
    return MHD_YES;
  }

  // nullopt when the module request may go on to its body; otherwise the result of the refusal
  // queued, or of the hand-over of an upload too large to be read.
  std::optional<MHD_Result> BeginModuleRequest(MHD_Connection* connection, Exchange& exchange, std::string_view method,
                                               std::string_view query, ModuleRoute& route) {
    Request& request = exchange.request;
    request.Method = method;
    request.ScriptName = std::move(route.scriptName);
    request.PathInfo = std::move(route.pathInfo);
    request.Query = query;
    if (FormFields::Count(request.Query) > options.maxFields) return QueueFixedPage(connection, kContentTooLarge);
    request.ContentLength = DeclaredContentLength(connection);
    request.ContentType = RequestHeader(connection, MHD_HTTP_HEADER_CONTENT_TYPE);
    request.Headers = RequestHeaders(connection);
    const std::string peer = ClientAddress(connection);
    request.FromTrustedProxy = options.trustedProxies.Contains(peer);
    request.RemoteAddr = ForwardedClientAddress(peer, request.Headers, options.trustedProxies);
    exchange.bodyLimit = CarriesFile(request.ContentType) ? maxBody : maxForm;
    // Refused before a byte of the body is read. The module answers an upload without its body: the
    // connection is closed after its answer.
    if (static_cast<std::uint64_t>(request.ContentLength) > exchange.bodyLimit) {
      if (!IsUpload(exchange)) return QueueFixedPage(connection, kContentTooLarge);
      request.ContentTooLarge = true;
      deadlines->RequestComplete(ConnectionOf(connection));
      return HandOver(connection, exchange);
    }
    exchange.body.emplace(options.spoolDirectory, options.spoolThreshold);
    return std::nullopt;
  }

  // A multipart body for the module, which answers one over the limit itself.
  static bool IsUpload(const Exchange& exchange) {
    return std::holds_alternative<ModuleRoute>(exchange.route) && IsMultipart(exchange.request.ContentType);
  }

  // MHD cannot answer while a body is being received, so a body that outgrows the limit (possible only
  // when it comes in chunks) or that cannot be spooled is dropped as it arrives and answered when it
  // ends: the module never sees a part of a body. An upload that outgrows it goes to the module
  // without its body.
  void Receive(MHD_Connection* connection, Exchange& exchange, std::string_view piece) {
    deadlines->BodyArrived(ConnectionOf(connection), piece.size());
    if (exchange.refusal || exchange.request.ContentTooLarge) return;
    if (piece.size() > exchange.bodyLimit - exchange.received) {
      if (!IsUpload(exchange)) {
        exchange.Refuse({kContentTooLarge, {}});
        return;
      }
      exchange.request.ContentTooLarge = true;
      exchange.body.reset();  // a spooled file's room is given back at once
      return;
    }
    exchange.received += piece.size();
    if (!exchange.body) return;
    try {
      exchange.body->Append(piece);
    } catch (const std::system_error& error) {
      exchange.Refuse({IsOutOfRoom(error.code()) ? kInsufficientStorage : kInternalError, error.what()});
    }
  }

  // The whole request has arrived.
  MHD_Result Complete(MHD_Connection* connection, Exchange& exchange, std::string_view method) {
    deadlines->RequestComplete(ConnectionOf(connection));
    if (exchange.refusal) return AnswerRefusal(connection, *exchange.refusal);
    if (std::holds_alternative<ModuleRoute>(exchange.route)) return HandOver(connection, exchange);
    if (const auto* staticRoute = std::get_if<StaticRoute>(&exchange.route)) {
      return AnswerStatic(connection, method, staticRoute->relativePath);
    }
    if (const auto* redirect = std::get_if<RedirectRoute>(&exchange.route)) {
      return QueueFixedPage(connection, redirect->permanent ? kMovedPermanently : kFound,
                            {{MHD_HTTP_HEADER_LOCATION, redirect->location}});
    }
    if (std::holds_alternative<HealthRoute>(exchange.route)) return AnswerHealth(connection, method);
    return QueueFixedPage(connection, kNotFound);
  }

  // Up once the module says so, and down again as soon as the server stops: a proxy then sends no
  // more visitors to a server that is about to go.
  MHD_Result AnswerHealth(MHD_Connection* connection, std::string_view method) {
    if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD) {
      return QueueFixedPage(connection, kMethodNotAllowed, {{MHD_HTTP_HEADER_ALLOW, "GET, HEAD"}});
    }
    const bool up = !stopping && options.serviceReady();
    const ResponseHandle response = BufferResponse(up ? "ok" : stopping ? "stopping" : "starting");
    if (!response || !AddHeader(response.get(), MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=us-ascii") ||
        !AddHeader(response.get(), MHD_HTTP_HEADER_CACHE_CONTROL, "no-store")) {
      return MHD_NO;
    }
    return Queue(connection, up ? MHD_HTTP_OK : MHD_HTTP_SERVICE_UNAVAILABLE, response);
  }

  MHD_Result AnswerStatic(MHD_Connection* connection, std::string_view method, std::string_view relativePath) {
    if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD) {
      return QueueFixedPage(connection, kMethodNotAllowed, {{MHD_HTTP_HEADER_ALLOW, "GET, HEAD"}});
    }
    const auto page = FindStaticFile(options.wwwDirectory, relativePath);
    if (!page) return QueueFixedPage(connection, kNotFound);
    std::optional<BodyFile> file = BodyFile::Open(page->file.string());
    if (!file) return QueueFixedPage(connection, kNotFound);
    // A browser that holds this version of the file keeps it: the stylesheet and the script that
    // every page names are fetched once.
    const bool held = IfNoneMatchNames(RequestHeader(connection, MHD_HTTP_HEADER_IF_NONE_MATCH), file->EntityTag());
    const ResponseHandle response = held ? BufferResponse({}) : FileResponse(*file, 0, file->Size());
    if (!response) return MHD_NO;
    if (!AddHeader(response.get(), MHD_HTTP_HEADER_ETAG, file->EntityTag())) return MHD_NO;
    if (held) return Queue(connection, MHD_HTTP_NOT_MODIFIED, response);
    if (!AddHeader(response.get(), MHD_HTTP_HEADER_CONTENT_TYPE, std::string(page->contentType))) return MHD_NO;
    return Queue(connection, MHD_HTTP_OK, response);
  }

  // The module runs on a handler worker while the connection waits, suspended, so that a handler
  // that waits (for a lock, a lookup, the disk) holds up no other connection. A request that finds
  // the queue full is answered at once.
  MHD_Result HandOver(MHD_Connection* connection, Exchange& exchange) {
    Request& request = exchange.request;
    try {
      if (exchange.body) std::move(*exchange.body).MoveInto(request);
    } catch (const std::system_error& error) {
      return AnswerInternalError(connection, error.what());
    }
    if (!CarriesFile(request.ContentType) && FormFields::Count(request.ContentView()) > options.maxFields) {
      return QueueFixedPage(connection, kContentTooLarge);
    }
    exchange.stage = Stage::Handling;
    exchange.suspension.emplace(suspended);
    MHD_suspend_connection(connection);
    exchange.waiting.emplace(figures.waiting);
    if (!handlers->Submit([this, connection, &exchange](bool run) { Handle(connection, exchange, run); })) {
      Handle(connection, exchange, false);
    }
    return MHD_YES;
  }

  // On a handler worker, or where the work is turned away without running. The exchange lives until
  // the connection is resumed: a suspended connection is never closed.
  void Handle(MHD_Connection* connection, Exchange& exchange, bool run) {
    exchange.waiting.reset();
    if (!run) {
      figures.busyAnswers.Add();
      exchange.refusal = Refusal{kBusy, {}};
    } else {
      const Gauge::Held running(figures.running);
      exchange.refusal = RunModule(exchange);
    }
    MHD_resume_connection(connection);
  }

  std::optional<Refusal> RunModule(Exchange& exchange) {
    Request& request = exchange.request;
    std::string failure;
    try {
      request.QueryFields = FormFields::Parse(request.Query);
      if (!CarriesFile(request.ContentType)) request.ContentFields = FormFields::Parse(request.ContentView());
      Response& response = exchange.response.emplace();
      module(request, response);
      exchange.afterSent = std::move(response.AfterSent);
      return std::nullopt;
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "an exception of unknown type escaped the module handler";
    }
    exchange.response.reset();
    Report(failure);
    return Refusal{kInternalError, {}};
  }

  // Back on a connection thread, once the handler worker has resumed the connection.
  MHD_Result Deliver(MHD_Connection* connection, Exchange& exchange) {
    exchange.suspension.reset();
    if (exchange.refusal) return AnswerRefusal(connection, *exchange.refusal);
    return QueueModuleResponse(connection, exchange.request.Method, *exchange.response);
  }

  MHD_Result QueueModuleResponse(MHD_Connection* connection, std::string_view method, Response& response) {
    if (response.Status < kLowestStatus || response.Status > kHighestStatus) {
      return AnswerInternalError(connection, "the module answered with status " + std::to_string(response.Status));
    }
    if (response.FileBody) return QueueModuleFile(connection, method, response);
    const ResponseHandle handle = BufferResponse(std::move(response.Content));
    if (!handle) return MHD_NO;
    return QueueWithModuleHeaders(connection, static_cast<unsigned>(response.Status), handle, response);
  }

  // Every file says that it takes ranges and names its version, so that a client can resume it.
  MHD_Result QueueModuleFile(MHD_Connection* connection, std::string_view method, Response& response) {
    BodyFile& file = *response.FileBody;
    const std::string size = std::to_string(file.Size());
    const ByteRangeAnswer range = RequestedRange(connection, method, response.Status, file);
    if (range.kind == ByteRangeAnswer::Kind::Unsatisfiable) {
      return QueueFixedPage(
          connection, kRangeNotSatisfiable,
          {{MHD_HTTP_HEADER_CONTENT_RANGE, "bytes */" + size}, {MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes"}});
    }
    const bool partial = range.kind == ByteRangeAnswer::Kind::Partial;
    const std::uint64_t first = partial ? range.first : 0;
    const std::uint64_t length = partial ? range.length : file.Size();
    const ResponseHandle handle = FileResponse(file, first, length);
    if (!handle) return AnswerInternalError(connection, "a file of " + size + " bytes cannot be sent");
    HeaderList headers = {{MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes"}, {MHD_HTTP_HEADER_ETAG, file.EntityTag()}};
    if (partial) {
      headers.emplace_back(MHD_HTTP_HEADER_CONTENT_RANGE,
                           "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) + "/" + size);
    }
    const unsigned status = partial ? MHD_HTTP_PARTIAL_CONTENT : static_cast<unsigned>(response.Status);
    return QueueWithModuleHeaders(connection, status, handle, response, std::move(headers));
  }

  // A range is answered only to a GET that the module answered with 200 and, when the client names
  // the version it holds in If-Range, only while the file is still that version.
  static ByteRangeAnswer RequestedRange(MHD_Connection* connection, std::string_view method, int status,
                                        const BodyFile& file) {
    if (method != MHD_HTTP_METHOD_GET || status != MHD_HTTP_OK) return {};
    const char* ifRange = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_RANGE);
    if (ifRange != nullptr && file.EntityTag() != ifRange) return {};
    return SelectByteRange(RequestHeader(connection, MHD_HTTP_HEADER_RANGE), file.Size());
  }

  // The server's own headers of the answer come before the module's. A policy of the module's
  // becomes a part of the one that every answer carries.
  MHD_Result QueueWithModuleHeaders(MHD_Connection* connection, unsigned status, const ResponseHandle& handle,
                                    const Response& response, HeaderList headers = {}) {
    headers.emplace_back(MHD_HTTP_HEADER_CONTENT_TYPE, response.ContentType);
    std::string pagePolicy;
    for (const auto& header : response.CustomHeaders) {
      if (!EqualsNoCase(header.first, kContentSecurityPolicy)) {
        headers.push_back(header);
      } else {
        pagePolicy += (pagePolicy.empty() ? "" : "; ") + header.second;
      }
    }
    if (!IsSafeHeaderValue(pagePolicy)) {
      return AnswerInternalError(connection, "the header " + std::string(kContentSecurityPolicy) + " cannot be sent");
    }
    for (const auto& [name, value] : headers) {
      if (!IsSafeHeaderValue(value) || !AddHeader(handle.get(), name, value)) {
        return AnswerInternalError(connection, "the header " + name + " cannot be sent");
      }
    }
    return Queue(connection, status, handle, pagePolicy);
  }

  // Every answer goes out through here, so none lacks the headers of every answer. pagePolicy is the
  // answer's own Content-Security-Policy, empty when it has none.
  MHD_Result Queue(MHD_Connection* connection, unsigned status, const ResponseHandle& response,
                   std::string_view pagePolicy = {}) {
    if (!response) return MHD_NO;
    for (const auto& [name, value] : AnswerHeaders(options.frameAncestors, pagePolicy)) {
      if (!AddHeader(response.get(), name, value)) return MHD_NO;
    }
    const MHD_Result queued = MHD_queue_response(connection, status, response.get());
    if (queued == MHD_YES) figures.answers.Add({std::to_string(status)});
    return queued;
  }

  MHD_Result QueueFixedPage(MHD_Connection* connection, const FixedAnswer& answer, const HeaderList& headers = {}) {
    const ResponseHandle response = BufferResponse(FixedPage(answer));
    if (!response || !AddHeader(response.get(), MHD_HTTP_HEADER_CONTENT_TYPE, kPageContentType)) return MHD_NO;
    for (const auto& [name, value] : headers) {
      if (!AddHeader(response.get(), name, value)) return MHD_NO;
    }
    return Queue(connection, answer.status, response);
  }

  MHD_Result AnswerInternalError(MHD_Connection* connection, const std::string& text) {
    return AnswerRefusal(connection, {kInternalError, text});
  }

  MHD_Result AnswerRefusal(MHD_Connection* connection, const Refusal& refusal) {
    if (!refusal.report.empty()) Report(refusal.report);
    return QueueFixedPage(connection, refusal.answer);
  }

  void Report(const std::string& text) {
    try {
      if (reportError) reportError(text);
    } catch (...) {
      // A failing reporter must not keep the client from its answer.
    }
  }

  const HttpServerOptions options;
  const ModuleHandler module;
  const ErrorReporter reportError;
  const std::uint64_t maxBody;
  const std::uint64_t maxForm;
  ClientConnections clients;
  RequestsInProgress inProgress;
  std::atomic<unsigned> suspended{0};  // connections waiting for a handler worker
  ServerFigures figures;
  std::atomic<bool> stopping{false};  // from the start of Stop to the next Start
  // While the daemon runs: made by Start, ended by Stop.
  std::unique_ptr<HandlerPool> handlers;
  std::unique_ptr<ConnectionDeadlines> deadlines;

  std::mutex daemonMutex;  // guards daemon
  MHD_Daemon* daemon = nullptr;
  std::atomic<std::uint16_t> port{0};
};

HttpServer::HttpServer(HttpServerOptions options, ModuleHandler module, ErrorReporter reportError)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(module), std::move(reportError))) {}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Start() {
  const std::lock_guard lock(impl_->daemonMutex);
  if (impl_->daemon != nullptr) throw std::logic_error("the web server is already running");
  const HttpServerOptions& options = impl_->options;
  PrepareSpoolFolder(options.spoolDirectory);
  SocketAddress address = ListenAddress(options.listenAddress, options.port);
  MakeRoomForDescriptors(options.connectionLimit);
  impl_->handlers = std::make_unique<HandlerPool>(options.handlers, options.waitClock);
  impl_->deadlines = std::make_unique<ConnectionDeadlines>(options.deadlines, SteadyWaitClock());
  impl_->stopping = false;
  // A few connection threads each run an epoll loop over their share of the connections.
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
  // On an IPv6 address IPv4 clients are accepted too, as IPv4-mapped addresses.
  if (address.any.sa_family == AF_INET6) flags |= MHD_USE_DUAL_STACK;
  MHD_Daemon* daemon =
      MHD_start_daemon(flags, options.port, &Impl::OnAccept, impl_.get(), &Impl::OnRequest, impl_.get(),  //
                       MHD_OPTION_SOCK_ADDR, &address.any,                                                //
                       MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(options.connectionThreads),     //
                       MHD_OPTION_CONNECTION_LIMIT, MhdConnectionLimit(options),                          //
                       MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(options.connectionTimeoutSeconds),
                       MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, impl_.get(),  //
                       MHD_OPTION_URI_LOG_CALLBACK, &Impl::OnRequestLine, impl_.get(),  //
                       MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, impl_.get(),    //
                       MHD_OPTION_UNESCAPE_CALLBACK, &KeepEscapes, nullptr,             //
                       MHD_OPTION_END);
  if (daemon == nullptr) {
    impl_->handlers.reset();
    impl_->deadlines.reset();
    throw std::runtime_error("cannot listen on " + options.listenAddress + " port " + std::to_string(options.port));
  }
  impl_->daemon = daemon;
  impl_->port = BoundPort(daemon);
}

void HttpServer::Stop(std::chrono::milliseconds grace) {
  MHD_Daemon* daemon = nullptr;
  {
    const std::lock_guard lock(impl_->daemonMutex);
    daemon = std::exchange(impl_->daemon, nullptr);
  }
  if (daemon == nullptr) return;
  impl_->stopping = true;
  if (grace > std::chrono::milliseconds::zero()) {
    WaitClock& clock = *impl_->options.waitClock;
    impl_->inProgress.AwaitNone(clock, clock.Now() + grace);
  }
  // The requests waiting for a handler are not run, and every connection is closed now, even one
  // whose handler still runs: its answer would come after the grace. Each handler resumes its
  // connection as it ends, and MHD may be stopped only once the connection threads have taken every
  // one up.
  impl_->handlers->StopTaking();
  impl_->deadlines->ShutDownEvery();
  impl_->handlers->Stop();
  for (unsigned left = impl_->suspended.load(); left != 0; left = impl_->suspended.load()) impl_->suspended.wait(left);
  MHD_stop_daemon(daemon);
  impl_->handlers.reset();
  impl_->deadlines.reset();
}

std::uint16_t HttpServer::Port() const { return impl_->port; }

const ServerFigures& HttpServer::Figures() const { return impl_->figures; }

}  // namespace cubbet
