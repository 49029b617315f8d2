#pragma once
// A raw HTTP/1.1 client for tests: it sends request text exactly as given, so tests can send what a
// browser never would, and reads one reply (status, headers, body).
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cubbet::testing {

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (compared without regard to case); empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

class HttpConnection {
 public:
  // Connects to host (an IPv4 or IPv6 literal) on port, from the local address from when it is
  // given; throws std::runtime_error when it cannot.
  explicit HttpConnection(std::uint16_t port, const std::string& host = "127.0.0.1", const std::string& from = {});
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  void Send(std::string_view bytes);
  // Reads one reply; a reply to HEAD has no body. Throws std::runtime_error when no complete reply
  // arrives within the timeout.
  HttpReply ReadReply(bool headRequest = false, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // True when the server closes the connection within the timeout.
  bool WaitForClose(std::chrono::milliseconds timeout);
  // The bytes that arrived after the replies read so far, once the server has closed the connection;
  // throws std::runtime_error when it is still open after the timeout.
  std::string RestUntilClose(std::chrono::milliseconds timeout);

 private:
  bool Receive(std::chrono::steady_clock::time_point deadline);
  void FillTo(std::size_t size, std::chrono::steady_clock::time_point deadline);
  std::string ReadLine(std::chrono::steady_clock::time_point deadline);

  int socket_ = -1;
  std::string received_;
};

// Sends requestText on a new connection and reads the reply; a request text that begins with
// "HEAD " expects no body.
HttpReply SendRawRequest(std::uint16_t port, std::string_view requestText);

}  // namespace cubbet::testing
