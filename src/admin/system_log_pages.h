#pragma once
// The system log pages of the administrator: the list of the monthly log files (SystemLog), one of
// them as plain text in a window of its own (the log view, which the default action reaches through
// the list's links), and the deletion of the ticked files (DeleteLog).
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;
struct AdministratorSession;

// The list of the log files as they are now, for the administrator's session.
std::string LogListPage(const CubbetSystem& system, const AdministratorSession& administrator);
// The SystemLog action: the list.
void SystemLogHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);
// The log view: the file that "FileName" names, when it is a log file, as plain text; else nothing.
void LogViewHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);
// The DeleteLog action: deletes every log file whose box was ticked, and shows how many went above
// the list.
void DeleteLogHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
