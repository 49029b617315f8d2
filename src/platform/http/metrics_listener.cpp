/*
 * Serves one text page from a libmicrohttpd daemon that runs its own polling thread. Start hands
 * the library OnRequest together with the Impl; the library calls OnRequest several times per
 * request, and the last call goes through Answer, which picks the status, to Queue, which builds
 * and sends the response. Stop ends the daemon, and the destructor calls it before the Impl that
 * the thread uses is freed.
 */
#include "platform/http/metrics_listener.h"

#include <microhttpd.h>

#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/answer_headers.h"
#include "platform/http/listen_socket.h"
#include "platform/metrics_registry.h"

namespace cubbet {
namespace {

// A monitor or two scrape now and then; a few connections are plenty, and an idle one goes soon.
constexpr unsigned kConnectionLimit = 8;
constexpr unsigned kConnectionTimeoutSeconds = 10;

constexpr std::string_view kMetricsPath = "/metrics";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kPlainText = "text/plain; charset=utf-8";

// Run by the library when the last reference to the response goes, which may be long after Queue
// has returned.
void DeleteBody(void* body) { delete static_cast<std::string*>(body); }

bool AddHeaders(MHD_Response* response, const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    if (MHD_add_response_header(response, name.c_str(), value.c_str()) != MHD_YES) return false;
  }
  return true;
}

}  // namespace

struct MetricsListener::Impl {
  Impl(MetricsListenerOptions listenerOptions, Exposition pageText)
      : options(std::move(listenerOptions)), exposition(std::move(pageText)) {}

  static MHD_Result OnRequest(void* self, MHD_Connection* connection, const char* url, const char* method, const char*,
                              const char*, std::size_t* uploadSize, void** requestContext) {
    // The first call brings the head; a body, which no scrape has, is read and dropped.
    if (*requestContext == nullptr) {
      *requestContext = self;
      // The context only needs to be non-null to mark the head as seen; it points to the Impl, so
      // nothing is freed per request.
      return MHD_YES;
    }
    if (*uploadSize > 0) {
      *uploadSize = 0;
      // A size of 0 reports the piece as consumed; the call that follows the last piece brings
      // size 0 and is answered.
      return MHD_YES;
    }
    // Making the page or its strings may throw, and an exception must not unwind through the
    // library's C code.
    try {
      return static_cast<Impl*>(self)->Answer(connection, url, method);
    } catch (...) {
      return MHD_NO;  // the text could not be made: the connection is dropped
    }
  }

  MHD_Result Answer(MHD_Connection* connection, std::string_view path, std::string_view method) const {
    if (path != kMetricsPath)
      return Queue(connection, MHD_HTTP_NOT_FOUND, "Not Found\n", {{MHD_HTTP_HEADER_CONTENT_TYPE, kPlainText}});
    // HEAD takes the same way as GET, exposition call included; the library leaves out the body
    // and keeps its length.
    if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD) {
      return Queue(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Method Not Allowed\n",
                   {{MHD_HTTP_HEADER_CONTENT_TYPE, kPlainText}, {MHD_HTTP_HEADER_ALLOW, "GET, HEAD"}});
    }
    return Queue(connection, MHD_HTTP_OK, exposition(), {{MHD_HTTP_HEADER_CONTENT_TYPE, kMetricsContentType}});
  }

  // Every answer carries the headers of every answer of the service.
  static MHD_Result Queue(MHD_Connection* connection, unsigned status, std::string body, const HeaderList& headers) {
    // The response points into this string without copying it, so it lives on the heap until
    // DeleteBody runs.
    auto* owned = new std::string(std::move(body));
    MHD_Response* response =
        MHD_create_response_from_buffer_with_free_callback_cls(owned->size(), owned->data(), &DeleteBody, owned);
    if (response == nullptr) {
      // No response exists to call DeleteBody, so the string is freed here.
      delete owned;
      return MHD_NO;
    }
    const bool added = AddHeaders(response, headers) && AddHeaders(response, AnswerHeaders(kOwnFrameAncestors, {}));
    // If a header cannot be added, MHD_NO closes the connection instead of sending an incomplete
    // answer.
    const MHD_Result queued = added ? MHD_queue_response(connection, status, response) : MHD_NO;
    // Gives up only this function's reference: a queued response lives until it is sent, an
    // unqueued one is freed now with its body.
    MHD_destroy_response(response);
    return queued;
  }

  const MetricsListenerOptions options;
  const Exposition exposition;
  MHD_Daemon* daemon = nullptr;
  std::uint16_t port = 0;
};

MetricsListener::MetricsListener(MetricsListenerOptions options, Exposition exposition)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(exposition))) {}

MetricsListener::~MetricsListener() { Stop(); }

void MetricsListener::Start() {
  // A second daemon would overwrite the pointer to the first, which could then not be stopped.
  if (impl_->daemon != nullptr) throw std::logic_error("the metrics listener is already running");
  SocketAddress address = ListenAddress(impl_->options.listenAddress, impl_->options.port);
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO;
  if (address.any.sa_family == AF_INET6) flags |= MHD_USE_DUAL_STACK;
  impl_->daemon = MHD_start_daemon(flags, impl_->options.port, nullptr, nullptr, &Impl::OnRequest, impl_.get(),  //
                                   MHD_OPTION_SOCK_ADDR, &address.any,                                           //
                                   MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit,                                //
                                   MHD_OPTION_CONNECTION_TIMEOUT, kConnectionTimeoutSeconds, MHD_OPTION_END);
  if (impl_->daemon == nullptr) {
    throw std::runtime_error("cannot listen for metrics on " + impl_->options.listenAddress + " port " +
                             std::to_string(impl_->options.port));
  }
  impl_->port = BoundPort(impl_->daemon);
}

void MetricsListener::Stop() {
  if (impl_->daemon == nullptr) return;
  // The pointer is cleared first, so a repeated Stop returns early and Start may follow; the port
  // keeps its last value.
  MHD_stop_daemon(std::exchange(impl_->daemon, nullptr));
}

std::uint16_t MetricsListener::Port() const { return impl_->port; }

}  // namespace cubbet
