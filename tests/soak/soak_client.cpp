/*
 * Turns each call into the text of one HTTP request and sends it until an answer other than 503
 * comes. Get, Post and Upload differ only in the text they build; Exchange does the sending, the
 * waiting and the tallying for all three. Any other status goes back to the caller, who must judge
 * it.
 */
#include "soak/soak_client.h"

#include <chrono>
#include <exception>
#include <thread>

#include "soak/soak_site.h"

namespace cubbet::testing {
namespace {

// A request may wait for a settings update that restarts the timer, or for a sweep.
constexpr std::chrono::seconds kReplyTimeout{60};
// With 1000 attempts the pauses alone last 10 seconds before a request is given up.
constexpr std::chrono::milliseconds kBusyPause{10};
// Far more than the handlers of 64 clients could keep busy for.
constexpr int kBusyAttempts = 1000;

std::string RequestText(const std::string& method, const std::string& path, const std::string& contentType,
                        const std::string& body) {
  std::string text = method + " " + kSoakModule + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
  if (method == "POST") {
    text += "Content-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  // The empty line ends the headers; a GET has an empty body and stops there.
  return text + "\r\n" + body;
}

}  // namespace

std::optional<HttpReply> SoakClient::Get(const std::string& path) {
  return Exchange("GET " + path, RequestText("GET", path, "", ""));
}

std::optional<HttpReply> SoakClient::Post(const std::string& path, const std::string& form) {
  return Exchange("POST " + path, RequestText("POST", path, "application/x-www-form-urlencoded", form));
}

std::optional<HttpReply> SoakClient::Upload(const std::string& path, const UploadForm& form) {
  return Exchange("POST " + path, RequestText("POST", path, form.ContentType(), form.Body()));
}

std::optional<HttpReply> SoakClient::Exchange(const std::string& what, const std::string& requestText) {
  for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
    // Counts attempts, not calls: two 503 answers and then a 200 make three requests and two busy
    // answers.
    tally_.Count(SoakEvent::kRequest);
    HttpReply reply;
    try {
      HttpConnection connection(port_, "127.0.0.1", address_);
      connection.Send(requestText);
      reply = connection.ReadReply(false, kReplyTimeout);
    } catch (const std::exception& error) {
      // Not sent again, unlike a 503: the site may have carried out the request before the
      // connection failed.
      tally_.Fault(what + " from " + address_ + ": " + error.what());
      return std::nullopt;
    }
    if (reply.status != 503) return reply;
    tally_.Count(SoakEvent::kBusyAnswer);
    std::this_thread::sleep_for(kBusyPause);
  }
  tally_.Fault(what + " from " + address_ + ": 503 to every attempt");
  return std::nullopt;
}

}  // namespace cubbet::testing
