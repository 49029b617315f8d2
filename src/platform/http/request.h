#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/http/form_fields.h"
#include "platform/mapped_file.h"

namespace cubbet {

// One request to the module, as the handlers see it.
struct Request {
  std::string Method;              // "GET", "POST", ...
  std::string ScriptName;          // the path up to and including the module name, as the client sent it
  std::string PathInfo;            // the rest of the path, percent-decoded; empty reaches the default action
  std::string Query;               // the raw query string, without "?"
  std::int64_t ContentLength = 0;  // the declared length (0 without a Content-Length header)
  std::string ContentType;         // the Content-Type header
  std::string RemoteAddr;          // the client's address; IPv4-mapped IPv6 addresses in plain IPv4 form
  FormFields QueryFields;          // decoded from Query
  FormFields ContentFields;        // decoded from the body unless it carries a file (multipart, offset stream)
  std::vector<std::pair<std::string, std::string>> Headers;
  // The peer is a trusted proxy: RemoteAddr is the client that it forwarded, and its X-Forwarded-Proto
  // and X-Forwarded-Host say how the browser reached the site.
  bool FromTrustedProxy = false;
  // An upload (a multipart body) over the server's limit: none of its body was kept, and the module
  // answers it in the site's own words.
  bool ContentTooLarge = false;

  // The value of the first header of that name (compared without regard to case); nullptr when the
  // request has none.
  const std::string* Header(std::string_view name) const {
    for (const auto& [headerName, value] : Headers) {
      if (EqualsNoCase(headerName, name)) return &value;
    }
    return nullptr;
  }

  // The raw body, whatever holds it: the one way to read it. Valid while the request lives.
  std::string_view ContentView() const {
    if (const auto* spooled = std::get_if<std::shared_ptr<const MappedFile>>(&content_)) return (*spooled)->View();
    return std::get<std::string>(content_);
  }
  // Gives back the memory of a part of a spooled body that the reader is done with: it reads the
  // same if it is read again. Nothing for a body held in memory, whose bytes would be lost.
  void ReleaseContent(std::string_view part) const {
    if (const auto* spooled = std::get_if<std::shared_ptr<const MappedFile>>(&content_)) {
      (*spooled)->ReleasePages(part);
    }
  }
  // A body held in memory.
  void SetContent(std::string bytes) { content_ = std::move(bytes); }
  // A body spooled to a file, read through its mapping; the copies of the request share it, and the
  // last one releases it.
  void SetContent(std::shared_ptr<const MappedFile> spooled) { content_ = std::move(spooled); }

 private:
  std::variant<std::string, std::shared_ptr<const MappedFile>> content_;
};

}  // namespace cubbet
