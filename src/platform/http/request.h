#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/form_fields.h"

namespace cubbet {

// One request to the module, as the handlers see it.
struct Request {
  std::string Method;       // "GET", "POST", ...
  std::string ScriptName;   // the path up to and including the module name, as the client sent it
  std::string PathInfo;     // the rest of the path, percent-decoded; empty reaches the default action
  std::string Query;        // the raw query string, without "?"
  std::string Content;      // the raw body
  std::int64_t ContentLength = 0;  // the declared length (0 without a Content-Length header)
  std::string ContentType;  // the Content-Type header
  std::string RemoteAddr;   // the client's address; IPv4-mapped IPv6 addresses in plain IPv4 form
  FormFields QueryFields;   // decoded from Query
  FormFields ContentFields; // decoded from Content unless it is a multipart body
  std::vector<std::pair<std::string, std::string>> Headers;
};

}  // namespace cubbet
