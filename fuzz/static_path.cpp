// The mapping of a request path to a static page. An input is a request path as a client sends it,
// still percent-encoded, and also, taken as it is, a path below the site root. Over a www folder
// that holds dot files, a folder with a page's name, links that lead out of it and one that stays
// inside, beside a secret page, a folder whose name begins like the www folder's and a data folder,
// every file served is one of the folder's pages, and each of those is served under its own name.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "platform/http/site_route.h"
#include "platform/http/static_files.h"
#include "support/property.h"

namespace cubbet::fuzz {
namespace {

namespace fs = std::filesystem;

class SiteFixture {
 public:
  SiteFixture() {
    std::string pattern = (fs::temp_directory_path() / "cubbet-static-path-XXXXXX").string();
    Require(::mkdtemp(pattern.data()) != nullptr, "a temporary folder for the site can be made");
    root_ = pattern;
    www_ = root_ / "www";
    for (const char* file :
         {"www/index.html", "www/CubbHelp.html", "www/sub/page.htm", "www/style.css", "www/.hidden.html",
          "www/notes.conf", "www/sub/.private/page.html", "www/folder.html/inner.html", "secret.html",
          "www-old/index.html", "Cubbet_Data/_1_/1_memo.txt", "Cubbet_Data/_1_/Content.dat"}) {
      fs::create_directories((root_ / file).parent_path());
      std::ofstream(root_ / file) << file;
    }
    fs::create_symlink("../secret.html", www_ / "out.html");
    fs::create_symlink("..", www_ / "up");
    fs::create_symlink("../index.html", www_ / "sub" / "back.html");
    const fs::path www = fs::canonical(www_);
    served_ = {{"index.html", www / "index.html"},
               {"CubbHelp.html", www / "CubbHelp.html"},
               {"sub/page.htm", www / "sub" / "page.htm"},
               {"style.css", www / "style.css"},
               {"sub/back.html", www / "index.html"}};
  }
  ~SiteFixture() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  SiteFixture(const SiteFixture&) = delete;
  SiteFixture& operator=(const SiteFixture&) = delete;

  const fs::path& www() const { return www_; }

  void Check(std::string_view relativePath) const {
    const std::optional<StaticFile> page = FindStaticFile(www_, relativePath);
    if (page) {
      Require(
          std::any_of(served_.begin(), served_.end(), [&](const auto& entry) { return entry.second == page->file; }),
          "every file served is one of the pages of the www folder");
    }
    const auto named = served_.find(std::string(relativePath.empty() ? "index.html" : relativePath));
    if (named != served_.end()) {
      Require(page && page->file == named->second, "each page of the www folder is served under its own name");
    }
  }

 private:
  fs::path root_;
  fs::path www_;
  std::map<std::string, fs::path, std::less<>> served_;
};

}  // namespace
}  // namespace cubbet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cubbet;
  using namespace cubbet::fuzz;
  static const SiteFixture site;
  const std::string_view input = InputText(data, size);
  const SiteRoute route = RouteRequestPath("cubbet", input);
  if (const auto* page = std::get_if<StaticRoute>(&route)) site.Check(page->relativePath);
  site.Check(input);
  return 0;
}
