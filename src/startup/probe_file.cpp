#include "startup/probe_file.h"

#include <fstream>

#include "platform/atomic_file.h"

namespace cubbet {

std::filesystem::path ProbeFilePath(const std::filesystem::path& inetsrvDirectory, const std::string& aliasName) {
  return inetsrvDirectory / ("$$$_" + aliasName + ".cgi");
}

std::optional<std::string> ReadProbeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string line;
  if (!file || (!std::getline(file, line) && !file.eof())) return std::nullopt;
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

bool WriteProbeFile(const std::filesystem::path& path, const std::string& cgiDirectory) {
  return WriteFileAtomically(path, cgiDirectory + "\r\n");
}

}  // namespace cubbet
