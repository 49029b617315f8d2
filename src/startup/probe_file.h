#pragma once
// The probe file of an alias: "$$$_" + alias + ".cgi" in the state folder (standing for the web
// server's inetsrv folder), a text whose first line is the last known CGI directory. It outlives the
// process, so that a later start finds the directory that SetCgiDir was given or that the metabase
// named, when the metabase cannot be read.
#include <filesystem>
#include <optional>
#include <string>

namespace cubbet {

std::filesystem::path ProbeFilePath(const std::filesystem::path& inetsrvDirectory, const std::string& aliasName);

// The first line, without its line end; nothing when the file cannot be read.
std::optional<std::string> ReadProbeFile(const std::filesystem::path& path);

// Writes the file anew, owner-only, as one line (an empty one for an empty directory), whole or
// not at all: a probe cut short by a crash would name a folder that nobody chose.
bool WriteProbeFile(const std::filesystem::path& path, const std::string& cgiDirectory);

}  // namespace cubbet
