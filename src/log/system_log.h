#pragma once
// The monthly system log Cubb_yymm.log in the CGI directory.
#include <string>

namespace cubbet {

class CubbetSystem;

// Appends one time-stamped entry; a text that begins with "\r\n" gets an empty line before it.
// True without writing while the CGI directory is not known; false only when the month's file can be
// neither opened for appending nor created.
bool WriteSystemLog(CubbetSystem& system, const std::string& text);

}  // namespace cubbet
