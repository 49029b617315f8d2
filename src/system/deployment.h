#pragma once
// Settings of the deployment that do not live in the INI files: what the command line and the
// environment say.
#include <cstdint>
#include <string>
#include <vector>

#include "store/server_folders.h"

namespace cubbet {

inline constexpr std::uint8_t kDefaultMaskKey = 0xA7;

// A virtual directory of the web server: its alias (lower case, without slashes) and physical path.
struct VirtualRoot {
  std::string alias;
  std::string physicalDirectory;
};

struct Deployment {
  // Where discovery finds the module's directory. A server started with --dir names it: its mount
  // table stands for the web server's registry of virtual roots. One started without --dir cannot:
  // the metabase file (if one is named), the probe file and the Configuration page find it then.
  bool namesDirectory = true;
  std::vector<VirtualRoot> virtualRoots;
  std::string metabaseFile;                // --server-config; empty when none is named
  std::string inetsrvDirectory;            // --state-dir: holds the probe files
  std::uint8_t maskKey = kDefaultMaskKey;  // K of MaskText
  std::string verboseCode;                 // empty matches no password
  // What one client (IPv6: one /64) may take of the shared session table: live visitor sessions,
  // and unknown session texts a minute before its look-ups are suspended for a minute.
  int sessionsPerAddress = 10;
  int failedLookupsPerAddress = 100;
  // --max-body: the largest upload the web server takes, which the pages state and the settings
  // keep to.
  std::int64_t maxUpload = 100LL * 1024 * 1024;
  // --www and the spool folder: what the folders the administrator types keep clear of.
  ServerFolders serverFolders;
  // --modern-pages: the address of the static pages ("/cubbet/"), whose stylesheet and script every
  // generated page then names in its head; empty when the pages stay as written.
  std::string modernPagesFolder;
};

}  // namespace cubbet
