/*
 * Turns the words of the command line into a checked CommandLine. ReadOptions walks the words with
 * getopt_long and lets the table row of each option fill a GivenOptions; ParseCommandLine then
 * merges the environment, relates the options to each other and derives the folders and deployment
 * values. UsageText prints the same table, so a row added there is both parsed and listed in the
 * help. Input that does not pass leaves as a UsageError. getopt_long keeps its position in
 * globals, so two threads must not parse at the same time.
 */
#include "startup/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "platform/http/trusted_proxies.h"
#include "platform/http/web_origin.h"

namespace cubbet {
namespace {

// Reads the whole text as a number from low to high, both included: decimal, or hexadecimal after
// 0x, so "0xA7" gives 167. A leading zero does not mean octal: "010" is 10. A value too large for
// Number is an error of from_chars and does not wrap round.
template <class Number>
Number ParseNumber(const std::string& text, Number low, Number high) {
  Number value{};
  int base = 10;
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    base = 16;
    digits.remove_prefix(2);
  }
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // All digits have to be used up: "80x" stops at the x and is refused, and so is "0x" with
  // nothing after it.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < low || value > high) {
    throw UsageError("not a number from " + std::to_string(low) + " to " + std::to_string(high) + ": " + text);
  }
  return value;
}

// "ADDR:PORT" or "[IPv6]:PORT".
void ParseListen(const std::string& text, std::string& address, std::uint16_t& port) {
  // The last colon is the one before the port, so the colons inside an IPv6 address stay with the
  // address: "[::1]:8080" gives "::1" and 8080.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) throw UsageError("expected ADDR:PORT: " + text);
  std::string named = text.substr(0, colon);
  // Brackets go only as a pair. "[]:80" leaves an empty name, which the next check refuses just as
  // it does ":80".
  if (named.size() >= 2 && named.front() == '[' && named.back() == ']') named = named.substr(1, named.size() - 2);
  if (named.empty()) throw UsageError("the address is missing: " + text);
  address = named;
  port = ParseNumber<std::uint16_t>(text.substr(colon + 1), 0, 65535);
}

// As --listen, or a PORT alone on the loopback: the figures are for the operator's own monitor.
MetricsListenerOptions MetricsListen(const std::string& text) {
  MetricsListenerOptions metrics;
  // Without a colon the text is a port alone, and listenAddress keeps the value that
  // MetricsListenerOptions starts with.
  if (text.find(':') == std::string::npos) {
    metrics.port = ParseNumber<std::uint16_t>(text, 0, 65535);
  } else {
    ParseListen(text, metrics.listenAddress, metrics.port);
  }
  return metrics;
}

// The sources of --frame-ancestors, blank-separated in one value: 'self' and origins, or 'none'
// alone. Nothing else passes, so the value can stand in a header as it is.
std::string FrameAncestors(const std::string& text) {
  constexpr std::string_view kNone = "'none'";
  std::string sources;
  std::istringstream words(text);
  // Reading word by word splits at blanks, tabs and line breaks alike, and the words are joined
  // again with one blank, so no line break of the argument reaches the result.
  for (std::string source; words >> source;) {
    if (source != kOwnFrameAncestors && source != kNone && !IsSerializedOrigin(source)) {
      throw UsageError("neither 'self', 'none' nor an origin such as https://portal.example.org: " + source);
    }
    sources += (sources.empty() ? "" : " ") + source;
  }
  if (sources.empty()) throw UsageError("no source is named");
  // 'none' passes only as the whole result; next to another source, or given twice, it is refused.
  if (sources != kNone && sources.find(kNone) != std::string::npos) {
    throw UsageError("'none' stands alone: " + text);
  }
  return sources;
}

TrustedProxies::Range TrustedProxy(const std::string& text) {
  const std::optional<TrustedProxies::Range> range = TrustedProxies::ParseRange(text);
  if (!range) {
    throw UsageError("not an address or a range ADDR/BITS such as 10.0.0.0/8 or fd00::/8: " + text);
  }
  return *range;
}

// Strips the slashes at both ends, since the callers add their own: "/cubbet/" becomes "cubbet".
// "/" becomes the empty alias, which stands for the root; a slash inside the name stays.
std::string Alias(std::string alias) {
  while (!alias.empty() && alias.front() == '/') alias.erase(alias.begin());
  while (!alias.empty() && alias.back() == '/') alias.pop_back();
  return alias;
}

// Makes a folder absolute against the current working directory, without a trailing slash, so that
// "site" and "site/" give the same text. A normalized path that ends in a slash has no filename,
// and its parent is the same folder; the root "/" is its own parent and stays.
std::filesystem::path AbsoluteFolder(const std::filesystem::path& folder) {
  std::filesystem::path absolute = std::filesystem::absolute(folder).lexically_normal();
  if (!absolute.has_filename()) absolute = absolute.parent_path();
  return absolute;
}

// What the options say, before they are related to each other and to the environment.
struct GivenOptions {
  // Values that depend on no other option go straight into the result; the fields below wait for
  // ParseCommandLine.
  CommandLine line;
  std::filesystem::path site, serverConfig, state, www;
  std::string alias = "cubbet";
  // The mask key stays text until the environment has had its say, so a bad --mask-key raises no
  // error when CUBBET_MASK_KEY replaces it.
  std::string maskKey, verboseCode;
  bool help = false, version = false, setPassword = false, modernPages = false;
};

// One long option: its name, the name of its value in the help (none for an option without one),
// its line of help, and what its value sets. A value that does not pass throws a UsageError that
// says why; the parser names the option.
struct OptionRow {
  const char* name;
  const char* valueName;
  const char* help;
  // A plain function pointer, so the lambdas of the table can capture nothing; what they set is
  // reached through given. A row without a value name gets an empty text.
  void (*take)(GivenOptions& given, const std::string& value);
};

// A row's position gives its getopt code and its place in the help. When an option is repeated the
// last value wins, except for trusted-proxy, which adds a range each time.
const OptionRow kOptions[] = {
    {"dir", "SITE", "the site folder, created when missing",
     [](GivenOptions& given, const std::string& value) { given.site = value; }},
    {"server-config", "FILE", "without --dir: an XML file of virtual directories that names the site folder",
     [](GivenOptions& given, const std::string& value) { given.serverConfig = value; }},
    {"state-dir", "DIR", "without --dir: the folder of the probe files and the spool (default ./cubbet-state)",
     [](GivenOptions& given, const std::string& value) { given.state = value; }},
    {"listen", "ADDR:PORT", "where to listen (default 127.0.0.1:8080; [::1]:8080 for IPv6)",
     [](GivenOptions& given, const std::string& value) {
       ParseListen(value, given.line.server.listenAddress, given.line.server.port);
     }},
    {"alias", "NAME", "the service lies at /NAME/cgi_cubbet.dll, the static pages at /NAME/ (default cubbet)",
     [](GivenOptions& given, const std::string& value) { given.alias = Alias(value); }},
    {"www", "DIR", "the static pages (default: share/cubbet/www beside an installed cubbetd, else the source tree's)",
     [](GivenOptions& given, const std::string& value) { given.www = value; }},
    {"modern-pages", nullptr, "every page names the static folder's modern.css and modern.js (off)",
     [](GivenOptions& given, const std::string&) { given.modernPages = true; }},
    {"max-body", "BYTES", "the largest upload (default 104857600)",
     [](GivenOptions& given, const std::string& value) {
       given.line.server.maxBody = ParseNumber<std::int64_t>(value, 1, INT64_MAX);
     }},
    {"max-form", "BYTES", "the largest body of any other request (default 2097152)",
     [](GivenOptions& given, const std::string& value) {
       given.line.server.maxForm = ParseNumber<std::int64_t>(value, 1, INT64_MAX);
     }},
    {"max-connections", "N", "open connections in all (default 10000)",
     [](GivenOptions& given, const std::string& value) {
       given.line.server.connectionLimit = ParseNumber<unsigned>(value, 1, 1000000);
     }},
    {"connections-per-address", "N", "open connections of one client address (default 16)",
     [](GivenOptions& given, const std::string& value) {
       given.line.server.perAddressLimit = ParseNumber<unsigned>(value, 1, 65535);
     }},
    {"sessions-per-address", "N", "live visitor sessions of one client address (default 10)",
     [](GivenOptions& given, const std::string& value) {
       given.line.deployment.sessionsPerAddress = ParseNumber<int>(value, 1, 50);
     }},
    {"failed-lookups-per-address", "N", "unknown session numbers one client address may send a minute (default 100)",
     [](GivenOptions& given, const std::string& value) {
       given.line.deployment.failedLookupsPerAddress = ParseNumber<int>(value, 1, INT32_MAX);
     }},
    {"trusted-proxy", "ADDR[/BITS]", "a reverse proxy whose X-Forwarded-For names the client (repeatable)",
     [](GivenOptions& given, const std::string& value) { given.line.server.trustedProxies.Add(TrustedProxy(value)); }},
    {"frame-ancestors", "SOURCES", "the sites that may show the pages in a frame (default 'self')",
     [](GivenOptions& given, const std::string& value) { given.line.server.frameAncestors = FrameAncestors(value); }},
    {"metrics-listen", "[ADDR:]PORT",
     "serve the figures for a monitor at /metrics there (off; a PORT alone: 127.0.0.1)",
     [](GivenOptions& given, const std::string& value) { given.line.metrics = MetricsListen(value); }},
    {"mask-key", "BYTE", "the byte that keys the scrambling of stored texts (default 167)",
     [](GivenOptions& given, const std::string& value) { given.maskKey = value; }},
    {"verbose-code", "CODE", "verbose logging while the administrator password equals CODE",
     [](GivenOptions& given, const std::string& value) { given.verboseCode = value; }},
    {"set-admin-password", nullptr,
     "with --dir: store the password on standard input's first line as the "
     "administrator's, and exit",
     [](GivenOptions& given, const std::string&) { given.setPassword = true; }},
    {"help", nullptr, "show this help and exit", [](GivenOptions& given, const std::string&) { given.help = true; }},
    {"version", nullptr, "show the version and exit",
     [](GivenOptions& given, const std::string&) { given.version = true; }},
};

// getopt_long's codes of the rows lie above every character, so that they cannot be taken for a
// short option.
constexpr int kFirstOptionCode = 0x100;

// The code has to be one that ReadOptions gave to a row, as no range is checked here: 0x102 is row
// 2, state-dir.
const OptionRow& RowOf(int code) { return kOptions[static_cast<std::size_t>(code - kFirstOptionCode)]; }

std::string OptionName(int code) { return std::string("--") + RowOf(code).name; }

// Reads the options in the order given, with glibc's getopt_long: "--name value", "--name=value" and
// a unique abbreviation of a name. Throws a UsageError for anything else.
GivenOptions ReadOptions(const std::vector<std::string>& arguments) {
  std::vector<option> longOptions;
  for (const OptionRow& row : kOptions) {
    // The size before the push is the index of the row, which is what RowOf gets back by
    // subtraction.
    const int code = kFirstOptionCode + static_cast<int>(longOptions.size());
    longOptions.push_back({row.name, row.valueName ? required_argument : no_argument, nullptr, code});
  }
  // getopt_long is not told the length of the array; this empty entry ends it.
  longOptions.push_back({nullptr, 0, nullptr, 0});
  // getopt_long reorders its vector: it works on copies.
  std::vector<std::string> words = {"cubbetd"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // The pointers lead into words, which must not grow from here on: a reallocation moves the
  // strings, and a short string may hold its text within itself.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  GivenOptions given;
  optind = 0;  // glibc starts afresh, so that every call reads its own line
  opterr = 0;  // the one line of the error is ours
  // The leading colon makes getopt_long return ':' for a missing value, apart from the '?' of
  // other errors. No letter follows it, so there are no short options.
  for (int code; (code = getopt_long(argc, argv.data(), ":", longOptions.data(), nullptr)) != -1;) {
    if (code == ':') throw UsageError(OptionName(optopt) + ": a value is missing");
    if (code == '?') {
      // glibc returns '?' for an option that got an unwanted "=value" too, and then leaves the
      // code of its row in optopt; for an unknown name optopt stays below the row codes.
      if (optopt >= kFirstOptionCode) throw UsageError(OptionName(optopt) + " takes no value");
      throw UsageError("unknown option: " + std::string(argv[static_cast<std::size_t>(optind - 1)]));
    }
    try {
      RowOf(code).take(given, optarg ? optarg : "");
    } catch (const UsageError& error) {
      // The setters do not know their option, so its name is put in front here: "--max-connections
      // 0" gives "--max-connections: not a number from 1 to 1000000: 0".
      throw UsageError(OptionName(code) + ": " + error.what());
    }
  }
  // By default glibc moves words that are not options to the end, so optind now stands at the
  // first of them, if there is one.
  if (optind < argc) throw UsageError("not an option: " + std::string(argv[static_cast<std::size_t>(optind)]));
  return given;
}

}  // namespace

std::string ProcessEnvironment(const char* name) {
  // getenv gives null for an unset variable, from which no string may be built. Unset and set to
  // nothing look the same to the caller.
  const char* value = std::getenv(name);
  return value ? value : "";
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const Environment& environment,
                             const std::filesystem::path& defaultWww) {
  GivenOptions given = ReadOptions(arguments);
  CommandLine& line = given.line;
  // Help wins when both are given. The words have all been read by now, so a bad option beside
  // --help is still an error.
  if (given.help || given.version) {
    line.action = given.help ? CommandAction::ShowHelp : CommandAction::ShowVersion;
    return line;
  }
  std::string& maskKey = given.maskKey;
  std::string& verboseCode = given.verboseCode;
  if (const std::string fromEnvironment = environment("CUBBET_MASK_KEY"); !fromEnvironment.empty())
    maskKey = fromEnvironment;
  if (const std::string fromEnvironment = environment("CUBBET_VERBOSE_CODE"); !fromEnvironment.empty())
    verboseCode = fromEnvironment;

  // An empty path counts as an option that was not given, here and for the other folders below.
  if (!given.site.empty()) {
    if (!given.serverConfig.empty() || !given.state.empty()) {
      throw UsageError("--server-config and --state-dir serve a server started without --dir");
    }
    line.siteDirectory = AbsoluteFolder(given.site);
    line.server.spoolDirectory = line.siteDirectory / kSpoolFolder;
    // DiscoverCgiDirectory later finds the site folder in this list by the alias of the script
    // name.
    line.deployment.virtualRoots.push_back({given.alias, line.siteDirectory.string()});
  } else {
    if (given.setPassword) throw UsageError("--set-admin-password needs --dir, the site folder whose password it sets");
    // Sends DiscoverCgiDirectory to the metabase and the probe file instead of the virtual roots.
    line.deployment.namesDirectory = false;
    if (!given.serverConfig.empty()) {
      line.deployment.metabaseFile = std::filesystem::absolute(given.serverConfig).lexically_normal().string();
    }
    const std::filesystem::path stateDirectory =
        AbsoluteFolder(given.state.empty() ? kDefaultStateFolder : given.state);
    // The probe file is looked for in this folder, under a name made from the alias.
    line.deployment.inetsrvDirectory = stateDirectory.string();
    line.server.spoolDirectory = stateDirectory / kSpoolFolder;
  }
  if (given.setPassword) line.action = CommandAction::SetAdministratorPassword;
  line.server.alias = given.alias;
  line.server.wwwDirectory = AbsoluteFolder(given.www.empty() ? defaultWww : given.www);
  // The alias "cubbet" gives "/cubbet/"; the empty alias gives "/" and not "//".
  if (given.modernPages) line.deployment.modernPagesFolder = "/" + given.alias + (given.alias.empty() ? "" : "/");
  // Copied after all options are read, so that --max-body sets the limit of the server and of the
  // deployment alike.
  line.deployment.maxUpload = line.server.maxBody;
  line.deployment.serverFolders = {line.server.wwwDirectory.string(), line.server.spoolDirectory.string()};
  if (!maskKey.empty()) {
    try {
      // 0 is a valid key, so only an empty text means that none was given; the deployment then
      // keeps its own default.
      line.deployment.maskKey = ParseNumber<std::uint8_t>(maskKey, 0, 255);
    } catch (const UsageError& error) {
      throw UsageError(std::string("the mask key: ") + error.what());
    }
  }
  line.deployment.verboseCode = verboseCode;
  return line;
}

std::string UsageText() {
  std::string text =
      "usage: cubbetd [OPTION]...\n"
      "Serves a Cubbet site. Each option is written --name VALUE or --name=VALUE.\n\n";
  constexpr std::size_t kColumn = 38;
  for (const OptionRow& row : kOptions) {
    std::string left = std::string("  --") + row.name + (row.valueName ? std::string(" ") + row.valueName : "");
    // Pads the left part to 38 characters: "  --dir SITE" has 12 and gets 26 blanks. A part of 38
    // or more is never cut and gets one blank, so it still stands apart from its help.
    left.resize(std::max(left.size() + 1, kColumn), ' ');
    text += left + row.help + "\n";
  }
  text +=
      "\nWithout --dir the site folder is found in FILE, in the probe file of DIR or typed by the administrator.\n"
      "CUBBET_MASK_KEY and CUBBET_VERBOSE_CODE in the environment take precedence over the options.\n";
  return text;
}

std::string VersionText() { return std::string("cubbetd ") + CUBBET_VERSION + "\n"; }

}  // namespace cubbet
