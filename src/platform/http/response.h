#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/body_file.h"

namespace cubbet {

inline constexpr const char* kPageContentType = "text/html; charset=Shift_JIS";

// What a handler answers. Either Content or, when FileBody is set, that file's bytes are sent,
// streamed from its descriptor; of a file the server answers a single byte range that a GET asks
// for.
struct Response {
  int Status = 200;
  std::string ContentType = kPageContentType;
  std::string Content;
  std::optional<BodyFile> FileBody;
  std::vector<std::pair<std::string, std::string>> CustomHeaders;
  // Called once on a connection thread when the server is done with the answer: its last byte has
  // gone out, or it was given up (the client went away, the server stopped). Must not throw.
  std::function<void()> AfterSent;

  void SetCustomHeader(std::string name, std::string value) {
    CustomHeaders.emplace_back(std::move(name), std::move(value));
  }
};

}  // namespace cubbet
