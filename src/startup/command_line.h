#pragma once
// The options of cubbetd.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/http/http_server.h"
#include "platform/http/metrics_listener.h"
#include "system/cubbet_system.h"

namespace cubbet {

// The folder of the site that holds large request bodies while they are received.
inline constexpr const char* kSpoolFolder = "Cubbet_Spool";

// Where a server started without --dir keeps its probe files and its spool folder.
inline constexpr const char* kDefaultStateFolder = "cubbet-state";

// What the command is asked to do: serve the site, or one of the operator's steps that end at once.
enum class CommandAction { Serve, ShowHelp, ShowVersion, SetAdministratorPassword };

struct CommandLine {
  CommandAction action = CommandAction::Serve;
  std::filesystem::path siteDirectory;  // the CGI directory; empty when started without --dir
  HttpServerOptions server;
  Deployment deployment;
  std::optional<MetricsListenerOptions> metrics;  // off unless --metrics-listen is given
};

// A line that cannot be served as it stands; what() is one line that names the option.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Looks up an environment variable; empty when it is not set.
using Environment = std::function<std::string(const char* name)>;
std::string ProcessEnvironment(const char* name);

// Secrets (the mask key, the verbose-mode code) are taken from the environment in preference to the
// command line. defaultWww is where the static pages are when --www is not given. Options are long
// ones only, as "--name value" or "--name=value"; --help and --version are taken before the checks
// that relate options to each other.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const Environment& environment,
                             const std::filesystem::path& defaultWww);

// The text of --help.
std::string UsageText();
// The text of --version: the command and the project's version.
std::string VersionText();

}  // namespace cubbet
