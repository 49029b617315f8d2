#pragma once
// The request lines that the actions write into the system log. No password value reaches the log,
// and control bytes of the request are written as %XX so that an entry stays one entry.
#include <string>
#include <string_view>

#include "platform/http/request.h"

namespace cubbet {

class CubbetSystem;

// The encoded fields with the values of the password fields left out (their names and "=" stay).
std::string WithoutPasswords(std::string_view encodedFields);
// CR, LF and the other control bytes as %0D, %0A, ...
std::string EscapeControlBytes(std::string_view text);

std::string StandardRequestLine(const Request& request, const std::string& host);
std::string EntryRequestLine(const Request& request, const std::string& host);
std::string ShortRequestLine(const Request& request);
std::string UploadRequestLine(const Request& request);
std::string DefaultRequestLine(const Request& request);

// Writes the standard line; host may be empty.
void LogRequest(CubbetSystem& system, const Request& request, const std::string& host);

}  // namespace cubbet
