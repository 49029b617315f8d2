#pragma once
// The request lines that the actions write into the system log. No password value reaches the log,
// control bytes of the request are written as %XX so that an entry stays one entry, and a value
// longer than 1 KiB is cut, followed by "...(N bytes)", N the length it would have had.
#include <string>
#include <string_view>

#include "platform/http/request.h"

namespace cubbet {

class SystemLog;

// One value of a request (a path, an address, a header) as a log line holds it.
std::string LoggedText(std::string_view text);

std::string StandardRequestLine(const Request& request, const std::string& host);
std::string EntryRequestLine(const Request& request, const std::string& host);
std::string ShortRequestLine(const Request& request);
std::string UploadRequestLine(const Request& request);
// "[POST] /Upload ; (address)", "[DELETE] /Upload/ID ; (address)"
std::string ResumableRequestLine(const Request& request);
std::string DefaultRequestLine(const Request& request);

// Writes the standard line; host may be empty.
void LogRequest(SystemLog& log, const Request& request, const std::string& host);

}  // namespace cubbet
