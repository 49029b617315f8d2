/*
 * Speaks HTTP over a plain blocking socket, so that tests can send any bytes and see exactly what
 * comes back. Everything received is appended to one buffer, received_, from which the line and
 * body readers cut what they need; what is left over belongs to the next reply on the same
 * connection. One deadline, fixed when a read starts, covers all its waits. Timeouts, malformed
 * replies and connections closed too early end in a std::runtime_error.
 */
#include "support/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

namespace cubbet::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Takes the characters as unsigned char because tolower is undefined for negative values. Names of
// different length are never equal.
bool SameNameNoCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The result points into the caller's text, so that text must outlive it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Takes numeric addresses only: the text is tried as IPv4, then as IPv6, and a host name such as
// "localhost" throws.
struct SocketAddress {
  explicit SocketAddress(const std::string& host, std::uint16_t port) {
    if (inet_pton(AF_INET, host.c_str(), &ipv4.sin_addr) == 1) {
      ipv4.sin_family = AF_INET;
      ipv4.sin_port = htons(port);
      length = sizeof ipv4;
    } else if (inet_pton(AF_INET6, host.c_str(), &ipv6.sin6_addr) == 1) {
      ipv6.sin6_family = AF_INET6;
      ipv6.sin6_port = htons(port);
      length = sizeof ipv6;
    } else {
      throw std::runtime_error("not an address: " + host);
    }
  }
  const sockaddr* Get() const {
    // The length tells which of the two structures the constructor filled.
    return length == sizeof ipv4 ? reinterpret_cast<const sockaddr*>(&ipv4) : reinterpret_cast<const sockaddr*>(&ipv6);
  }

  sockaddr_in ipv4{};
  sockaddr_in6 ipv6{};
  socklen_t length = 0;
};

int ConnectTo(const std::string& host, std::uint16_t port, const std::string& from) {
  const SocketAddress address(host, port);
  const int socket = ::socket(address.Get()->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) throw std::runtime_error("socket failed");
  if (!from.empty()) {
    // Port 0 lets the system choose the local port. The address must be of the same family as the
    // host, since the socket was made for that.
    const SocketAddress local(from, 0);
    if (::bind(socket, local.Get(), local.length) != 0) {
      ::close(socket);
      throw std::runtime_error("cannot connect from " + from);
    }
  }
  // The socket is closed by hand on failure, because no HttpConnection exists yet whose destructor
  // would do it.
  if (::connect(socket, address.Get(), address.length) != 0) {
    ::close(socket);
    throw std::runtime_error("cannot connect to " + host + " port " + std::to_string(port));
  }
  return socket;
}

}  // namespace

// Gives the first header of that name. A missing header and an empty one look alike here;
// HasHeader tells them apart.
std::string HttpReply::Header(std::string_view name) const {
  for (const auto& [headerName, value] : headers) {
    if (SameNameNoCase(headerName, name)) return value;
  }
  return {};
}

bool HttpReply::HasHeader(std::string_view name) const {
  return std::ranges::any_of(headers, [name](const auto& header) { return SameNameNoCase(header.first, name); });
}

HttpConnection::HttpConnection(std::uint16_t port, const std::string& host, const std::string& from)
    : socket_(ConnectTo(host, port, from)) {}

HttpConnection::~HttpConnection() { ::close(socket_); }

void HttpConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error instead of a signal that would end the test process.
    const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) throw std::runtime_error("send failed");
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// False when the peer closed the connection.
bool HttpConnection::Receive(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  pollfd waitFor{socket_, POLLIN, 0};
  // The time left is checked first because poll takes a negative timeout as no limit.
  if (left.count() <= 0 || ::poll(&waitFor, 1, static_cast<int>(left.count())) <= 0) {
    throw std::runtime_error("no reply in time");
  }
  char buffer[16384];
  const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
  // A failed recv, such as after a reset, counts as closed too.
  if (got <= 0) return false;
  received_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

void HttpConnection::FillTo(std::size_t size, Clock::time_point deadline) {
  while (received_.size() < size) {
    if (!Receive(deadline)) throw std::runtime_error("connection closed inside the reply");
  }
}

std::string HttpConnection::ReadLine(Clock::time_point deadline) {
  std::size_t end;
  while ((end = received_.find("\r\n")) == std::string::npos) {
    if (!Receive(deadline)) throw std::runtime_error("connection closed inside the reply");
  }
  std::string line = received_.substr(0, end);
  received_.erase(0, end + 2);
  return line;
}

HttpReply HttpConnection::ReadReply(bool headRequest, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  HttpReply reply;
  // Each round starts with fresh headers, so those of a 1xx reply do not mix into the final one.
  do {  // interim 1xx replies come before the real one
    const std::string statusLine = ReadLine(deadline);
    // In "HTTP/1.1 200" the code stands at positions 9 to 11, so a shorter line cannot hold it.
    if (statusLine.size() < 12 || statusLine.compare(0, 5, "HTTP/") != 0) {
      throw std::runtime_error("not a status line: " + statusLine);
    }
    reply.status = std::stoi(statusLine.substr(9, 3));
    reply.headers.clear();
    for (std::string line = ReadLine(deadline); !line.empty(); line = ReadLine(deadline)) {
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) throw std::runtime_error("not a header line: " + line);
      reply.headers.emplace_back(line.substr(0, colon), std::string(Trimmed(std::string_view(line).substr(colon + 1))));
    }
  } while (reply.status < 200);

  // A reply to HEAD may carry a Content-Length without a body; waiting for those bytes would run
  // into the deadline.
  if (headRequest || reply.status == 204 || reply.status == 304) return reply;
  if (SameNameNoCase(reply.Header("Transfer-Encoding"), "chunked")) {
    for (std::size_t chunk = std::stoul(ReadLine(deadline), nullptr, 16); chunk > 0;
         chunk = std::stoul(ReadLine(deadline), nullptr, 16)) {
      // The 2 is the CRLF after the data: a size line "1a" means 26 bytes, so 28 must have arrived
      // and are removed.
      FillTo(chunk + 2, deadline);
      reply.body += received_.substr(0, chunk);
      received_.erase(0, chunk + 2);
    }
    // Reads up to the blank line that ends the reply; left in the buffer, it would be taken for
    // the next status line.
    while (!ReadLine(deadline).empty()) {  // trailer lines
    }
  } else if (reply.HasHeader("Content-Length")) {
    const std::size_t length = std::stoul(reply.Header("Content-Length"));
    FillTo(length, deadline);
    reply.body = received_.substr(0, length);
    received_.erase(0, length);
  } else {
    // Without a length the body ends only when the connection does.
    while (Receive(deadline)) {
    }
    reply.body = std::move(received_);
    received_.clear();
  }
  return reply;
}

bool HttpConnection::WaitForClose(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  try {
    while (Receive(deadline)) {
    }
    return true;
  } catch (const std::runtime_error&) {
    // Running out of time arrives as an exception from Receive and means that the peer kept the
    // connection open.
    return false;
  }
}

std::string HttpConnection::RestUntilClose(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Receive(deadline)) {
  }
  // Includes what earlier reads had left in the buffer, and empties it.
  return std::exchange(received_, {});
}

HttpReply SendRawRequest(std::uint16_t port, std::string_view requestText) {
  HttpConnection connection(port);
  connection.Send(requestText);
  // Reads one reply only and closes the connection on return.
  return connection.ReadReply(requestText.starts_with("HEAD "));
}

}  // namespace cubbet::testing
