#include "startup/metabase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "startup/probe_file.h"
#include "support/temp_directory.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDirectory;
using testing::WriteFile;

pugi::xml_document Parsed(const std::string& xml) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_string(xml.c_str())) << xml;
  return document;
}

std::string MetabaseWith(const std::string& virtualDirs) {
  return "<configuration><MBProperty>" + virtualDirs + "</MBProperty></configuration>";
}

struct LocationCase {
  const char* location;
  const char* alias;
  bool matches;
};

TEST(FindVirtualDir, TheAliasMustEndTheLocationAtItsFirstOccurrence) {
  const LocationCase cases[] = {
      {"/LM/W3SVC/1/ROOT/cubbet", "cubbet", true},
      {"/LM/W3SVC/1/ROOT/Cubbet", "cubbet", true},  // the Location is compared in lower case
      {"/LM/W3SVC/1/ROOT/cubbet/cubbet", "cubbet", false},
      {"/LM/W3SVC/1/ROOT/mycubbet", "cubbet", false},
      {"/LM/W3SVC/1/ROOT/cubbet2", "cubbet", false},
      {"/LM/W3SVC/1/ROOT/cubbet/", "cubbet", false},
      // The root alias looks for "/" alone, so only a Location whose first "/" ends it matches.
      {"/", "", true},
      {"/LM/W3SVC/1/ROOT", "", false},
      {"/LM/W3SVC/1/ROOT/", "", false},
  };
  for (const LocationCase& c : cases) {
    const auto document =
        Parsed(MetabaseWith(std::string("<IIsWebVirtualDir Location=\"") + c.location + "\" Path=\"/srv/found\"/>"));
    EXPECT_EQ(FindVirtualDir(document.document_element(), c.alias), c.matches ? "/srv/found" : "")
        << c.location << " for the alias \"" << c.alias << "\"";
  }
}

TEST(FindVirtualDir, SearchesTheWholeTreeInDocumentOrderForTheFirstPath) {
  const auto document = Parsed(
      MetabaseWith("<IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/other\" Path=\"/srv/other\">"
                   "  <iiswebvirtualdir Location=\"/LM/W3SVC/1/ROOT/cubbet\" Path=\"/srv/wrong-name\"/>"
                   "  <IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/cubbet\"/>"
                   "  <IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/cubbet\" Path=\"\">"
                   "    <Nested><IIsWebVirtualDir Location=\"/LM/W3SVC/2/ROOT/CUBBET\" Path=\"/srv/first\"/></Nested>"
                   "  </IIsWebVirtualDir>"
                   "  <IIsWebVirtualDir Location=\"/LM/W3SVC/3/ROOT/cubbet\" Path=\"/srv/later\"/>"
                   "</IIsWebVirtualDir>"
                   "<IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/cubbet\" Path=\"/srv/second\"/>"));
  EXPECT_EQ(FindVirtualDir(document.document_element(), "cubbet"), "/srv/first");
  EXPECT_EQ(FindVirtualDir(document.document_element(), "other"), "/srv/other");
  EXPECT_EQ(FindVirtualDir(document.document_element(), "none"), "");
}

class ReadMetabaseTest : public ::testing::Test {
 protected:
  std::string Read() { return ReadMetabase(metabase_, probe_, "cubbet"); }

  TempDirectory temp_;
  const fs::path metabase_ = temp_.path() / "MetaBase.xml";
  const fs::path probe_ = ProbeFilePath(temp_.path(), "cubbet");
};

TEST_F(ReadMetabaseTest, TheProbeFileIsNamedAfterTheAlias) {
  EXPECT_EQ(ProbeFilePath("/var/lib/cubbet", "box"), "/var/lib/cubbet/$$$_box.cgi");
  EXPECT_EQ(ProbeFilePath("/var/lib/cubbet", ""), "/var/lib/cubbet/$$$_.cgi");
}

TEST_F(ReadMetabaseTest, AReadableMetabaseDecidesAndItsAnswerIsKeptInTheProbeFile) {
  WriteFile(probe_, "/srv/earlier\r\n");
  WriteFile(metabase_, MetabaseWith("<IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/cubbet\" Path=\"/srv/cubbet\"/>"));
  EXPECT_EQ(Read(), "/srv/cubbet");
  EXPECT_EQ(ReadFile(probe_), "/srv/cubbet\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(probe_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // A metabase without the alias is an answer too: the probe is emptied.
  WriteFile(metabase_, MetabaseWith("<IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/other\" Path=\"/srv/other\"/>"));
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(ReadFile(probe_), "\r\n");
}

TEST_F(ReadMetabaseTest, AMetabaseThatCannotBeReadLeavesTheAnswerToTheProbeFile) {
  // As an earlier SetCgiDir left it; only the first line counts.
  WriteFile(probe_, "/srv/typed\r\nsecond line\r\n");
  EXPECT_EQ(ReadMetabase("", probe_, "cubbet"), "/srv/typed");
  EXPECT_EQ(Read(), "/srv/typed");  // named, but not there
  WriteFile(metabase_, "<configuration><IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/cubbet\" Path=\"/srv/x\">");
  EXPECT_EQ(Read(), "/srv/typed");  // cut short
  fs::remove(metabase_);
  fs::create_directory(metabase_);
  EXPECT_EQ(Read(), "/srv/typed");  // a folder
  EXPECT_EQ(ReadFile(probe_), "/srv/typed\r\nsecond line\r\n");

  fs::remove(probe_);
  EXPECT_EQ(Read(), "");
}

TEST_F(ReadMetabaseTest, ADirectoryTheMetabaseNamesStandsWhenTheProbeCannotKeepIt) {
  WriteFile(metabase_, MetabaseWith("<IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/cubbet\" Path=\"/srv/cubbet\"/>"));
  EXPECT_EQ(ReadMetabase(metabase_, temp_.path() / "missing" / "$$$_cubbet.cgi", "cubbet"), "/srv/cubbet");
}

}  // namespace
}  // namespace cubbet
