#include "startup/command_line.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "platform/http/web_origin.h"

namespace cubbet {
namespace {

template <class Number>
Number ParseNumber(const std::string& option, const std::string& text, Number low, Number high) {
  Number value{};
  int base = 10;
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    base = 16;
    digits.remove_prefix(2);
  }
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < low || value > high) {
    throw UsageError(option + ": not a number from " + std::to_string(low) + " to " + std::to_string(high) + ": " +
                     text);
  }
  return value;
}

// "ADDR:PORT" or "[IPv6]:PORT".
void ParseListen(const std::string& option, const std::string& text, std::string& address, std::uint16_t& port) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) throw UsageError(option + ": expected ADDR:PORT: " + text);
  address = text.substr(0, colon);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  if (address.empty()) throw UsageError(option + ": the address is missing: " + text);
  port = ParseNumber<std::uint16_t>(option, text.substr(colon + 1), 0, 65535);
}

// As --listen, or a PORT alone on the loopback: the figures are for the operator's own monitor.
MetricsListenerOptions MetricsListen(const std::string& option, const std::string& text) {
  MetricsListenerOptions metrics;
  if (text.find(':') == std::string::npos) {
    metrics.port = ParseNumber<std::uint16_t>(option, text, 0, 65535);
  } else {
    ParseListen(option, text, metrics.listenAddress, metrics.port);
  }
  return metrics;
}

// The sources of --frame-ancestors, blank-separated in one value: 'self' and origins, or 'none'
// alone. Nothing else passes, so the value can stand in a header as it is.
std::string FrameAncestors(const std::string& text) {
  constexpr std::string_view kNone = "'none'";
  std::string sources;
  std::istringstream words(text);
  for (std::string source; words >> source;) {
    if (source != kOwnFrameAncestors && source != kNone && !IsSerializedOrigin(source)) {
      throw UsageError("--frame-ancestors: neither 'self', 'none' nor an origin such as https://portal.example.org: " +
                       source);
    }
    sources += (sources.empty() ? "" : " ") + source;
  }
  if (sources.empty()) throw UsageError("--frame-ancestors: no source is named");
  if (sources != kNone && sources.find(kNone) != std::string::npos) {
    throw UsageError("--frame-ancestors: 'none' stands alone: " + text);
  }
  return sources;
}

std::string Alias(std::string alias) {
  while (!alias.empty() && alias.front() == '/') alias.erase(alias.begin());
  while (!alias.empty() && alias.back() == '/') alias.pop_back();
  return alias;
}

std::filesystem::path AbsoluteFolder(const std::filesystem::path& folder) {
  std::filesystem::path absolute = std::filesystem::absolute(folder).lexically_normal();
  if (!absolute.has_filename()) absolute = absolute.parent_path();
  return absolute;
}

}  // namespace

std::string ProcessEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const Environment& environment,
                             const std::filesystem::path& defaultWww) {
  CommandLine line;
  std::filesystem::path site, serverConfig, state;
  std::filesystem::path www = defaultWww;
  std::string alias = "cubbet";
  std::string maskKey, verboseCode;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw UsageError(option + ": a value is missing");
      return arguments[++i];
    };
    if (option == "--dir")
      site = value();
    else if (option == "--server-config")
      serverConfig = value();
    else if (option == "--state-dir")
      state = value();
    else if (option == "--listen")
      ParseListen(option, value(), line.server.listenAddress, line.server.port);
    else if (option == "--alias")
      alias = Alias(value());
    else if (option == "--www")
      www = value();
    else if (option == "--max-body")
      line.server.maxBody = ParseNumber<std::int64_t>(option, value(), 1, INT64_MAX);
    else if (option == "--max-form")
      line.server.maxForm = ParseNumber<std::int64_t>(option, value(), 1, INT64_MAX);
    else if (option == "--max-connections")
      line.server.connectionLimit = ParseNumber<unsigned>(option, value(), 1, 1000000);
    else if (option == "--connections-per-address")
      line.server.perAddressLimit = ParseNumber<unsigned>(option, value(), 1, 65535);
    else if (option == "--sessions-per-address")
      line.deployment.sessionsPerAddress = ParseNumber<int>(option, value(), 1, 50);
    else if (option == "--failed-lookups-per-address")
      line.deployment.failedLookupsPerAddress = ParseNumber<int>(option, value(), 1, INT32_MAX);
    else if (option == "--frame-ancestors")
      line.server.frameAncestors = FrameAncestors(value());
    else if (option == "--metrics-listen")
      line.metrics = MetricsListen(option, value());
    else if (option == "--mask-key")
      maskKey = value();
    else if (option == "--verbose-code")
      verboseCode = value();
    else
      throw UsageError("unknown option: " + option);
  }
  if (const std::string fromEnvironment = environment("CUBBET_MASK_KEY"); !fromEnvironment.empty())
    maskKey = fromEnvironment;
  if (const std::string fromEnvironment = environment("CUBBET_VERBOSE_CODE"); !fromEnvironment.empty())
    verboseCode = fromEnvironment;

  if (!site.empty()) {
    if (!serverConfig.empty() || !state.empty()) {
      throw UsageError("--server-config and --state-dir serve a server started without --dir");
    }
    line.siteDirectory = AbsoluteFolder(site);
    line.server.spoolDirectory = line.siteDirectory / kSpoolFolder;
    line.deployment.virtualRoots.push_back({alias, line.siteDirectory.string()});
  } else {
    line.deployment.namesDirectory = false;
    if (!serverConfig.empty()) {
      line.deployment.metabaseFile = std::filesystem::absolute(serverConfig).lexically_normal().string();
    }
    const std::filesystem::path stateDirectory = AbsoluteFolder(state.empty() ? kDefaultStateFolder : state);
    line.deployment.inetsrvDirectory = stateDirectory.string();
    line.server.spoolDirectory = stateDirectory / kSpoolFolder;
  }
  line.server.alias = alias;
  line.server.wwwDirectory = AbsoluteFolder(www);
  line.deployment.serverFolders = {line.server.wwwDirectory.string(), line.server.spoolDirectory.string()};
  if (!maskKey.empty()) line.deployment.maskKey = ParseNumber<std::uint8_t>("mask key", maskKey, 0, 255);
  line.deployment.verboseCode = verboseCode;
  return line;
}

std::string UsageText() {
  return "usage: cubbetd [--dir SITE | [--server-config FILE] [--state-dir DIR]] [--listen ADDR:PORT]\n"
         "               [--alias NAME] [--www DIR] [--max-body BYTES] [--max-form BYTES]\n"
         "               [--max-connections N] [--connections-per-address N] [--sessions-per-address N]\n"
         "               [--failed-lookups-per-address N] [--frame-ancestors SOURCES]\n"
         "               [--mask-key BYTE] [--verbose-code CODE] [--metrics-listen [ADDR:]PORT]\n"
         "  Without --dir the site folder is found in FILE, in the probe file of DIR (default ./cubbet-state)\n"
         "  or typed by the administrator.\n"
         "  CUBBET_MASK_KEY and CUBBET_VERBOSE_CODE in the environment take precedence over the options.\n";
}

}  // namespace cubbet
