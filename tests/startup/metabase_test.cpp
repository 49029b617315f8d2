/*
 * Checks how the folder of a virtual directory is looked up in an XML server configuration, and
 * how the answer is kept in a probe file for starts at which that configuration cannot be read.
 * The FindVirtualDir tests parse small documents in memory and search from a chosen node. The
 * ReadMetabase tests work on files in the fixture's temporary directory: a test writes the
 * metabase, the probe or both, reads, and then compares the returned folder with what the probe
 * holds afterwards. Both groups build their XML with the same helpers, so the nesting those
 * produce matters to the tests that walk it.
 */
#include "startup/metabase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "startup/probe_file.h"
#include "support/temp_directory.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDirectory;
using testing::WriteFile;

// A parse error is reported with its XML, but the test goes on, as a function that returns a value
// cannot use ASSERT. Callers must keep the document in a variable, because the nodes they search
// from are handles into it.
pugi::xml_document Parsed(const std::string& xml) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_string(xml.c_str())) << xml;
  return document;
}

// Zero times gives an empty text. A negative count must not be passed: the cast would turn it into
// an enormous size for reserve.
std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  repeated.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// The text goes in as markup, unescaped, one level below MBProperty.
// TheSearchStaysInsideTheNodeItIsGiven counts on exactly these two enclosing elements.
std::string MetabaseWith(const std::string& virtualDirs) {
  return "<configuration><MBProperty>" + virtualDirs + "</MBProperty></configuration>";
}

struct LocationCase {
  const char* location;
  const char* alias;
  bool matches;
};

// The text looked for is "/" and the alias. In "/LM/W3SVC/1/ROOT/cubbet/cubbet" it is first found
// at index 16 and ends at 23, while the Location is 30 long, so the later occurrence at the end
// does not count. The leading slash is what rules out "mycubbet".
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

// An element with another spelling of the name, without a Path or with an empty one is passed
// over, yet its children are still searched. That is why "/srv/first", nested inside a skipped
// element, comes before "/srv/later" and "/srv/second".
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

// Elements nested depth deep around a virtual directory of the alias inner, and one of the alias
// outer after them: a search that recursed would run out of stack long before it reached either.
std::string DeeplyNested(int depth) {
  // The outer directory is a sibling of the topmost MBProperty, so finding it takes the climb back
  // up through every level after the descent.
  return "<configuration>" + Repeated("<MBProperty>", depth) +
         "<IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/inner\" Path=\"/srv/inner\"/>" +
         Repeated("</MBProperty>", depth) +
         "<IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/outer\" Path=\"/srv/outer\"/></configuration>";
}

TEST(FindVirtualDir, ATreeNestedDeeperThanAnyStackIsSearchedWhole) {
  const auto document = Parsed(DeeplyNested(300000));
  EXPECT_EQ(FindVirtualDir(document.document_element(), "inner"), "/srv/inner");
  EXPECT_EQ(FindVirtualDir(document.document_element(), "outer"), "/srv/outer");
  EXPECT_EQ(FindVirtualDir(document.document_element(), "none"), "");
}

// The matching element is the next sibling of Site. A search that moved on to siblings of its
// starting node, or climbed above it, would return "/srv/beside".
TEST(FindVirtualDir, TheSearchStaysInsideTheNodeItIsGiven) {
  const auto document =
      Parsed(MetabaseWith("<Site><Inner/></Site>"
                          "<IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/cubbet\" Path=\"/srv/beside\"/>"));
  const pugi::xml_node site = document.document_element().first_child().first_child();
  // A null pugi node has an empty name, so a wrong step down the tree stops here instead of
  // letting the empty results below pass for the wrong reason.
  ASSERT_STREQ(site.name(), "Site");
  EXPECT_EQ(FindVirtualDir(site, "cubbet"), "");
  EXPECT_EQ(FindVirtualDir(site.first_child(), "cubbet"), "");
}

class ReadMetabaseTest : public ::testing::Test {
 protected:
  std::string Read() { return ReadMetabase(metabase_, probe_, "cubbet"); }

  // Must stay the first member: the initializers of the two paths below call temp_.path(), and
  // members are initialized in the order of their declaration.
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
  // The mask 07777 takes in the set-id and sticky bits too, so the probe must be readable and
  // writable by its owner and carry no other bit.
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
  // The matching element is complete up to its Path, but no closing tag follows. What a failed
  // parse has gathered so far must not become the answer.
  WriteFile(metabase_, "<configuration><IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/cubbet\" Path=\"/srv/x\">");
  EXPECT_EQ(Read(), "/srv/typed");  // cut short
  fs::remove(metabase_);
  fs::create_directory(metabase_);
  EXPECT_EQ(Read(), "/srv/typed");  // a folder
  // Falling back only reads the probe. Had it been written again from the answer, the second line
  // would be gone.
  EXPECT_EQ(ReadFile(probe_), "/srv/typed\r\nsecond line\r\n");

  fs::remove(probe_);
  EXPECT_EQ(Read(), "");
}

TEST_F(ReadMetabaseTest, ADeeplyNestedMetabaseIsReadAsAnyOther) {
  // Each level takes 25 bytes of tags, so the file has about 875000 bytes and stays under the size
  // bound.
  WriteFile(metabase_, DeeplyNested(35000));
  EXPECT_EQ(ReadMetabase(metabase_, probe_, "inner"), "/srv/inner");
  EXPECT_EQ(ReadMetabase(metabase_, probe_, "outer"), "/srv/outer");
  EXPECT_EQ(ReadFile(probe_), "/srv/outer\r\n");
}

// A metabase of exactly the largest size, padded with blanks after its document element.
std::string MetabaseOfSize(std::uintmax_t size) {
  std::string metabase = MetabaseWith("<IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/cubbet\" Path=\"/srv/cubbet\"/>");
  // Blanks after the document element are legal XML, so only the size changes. A size below the
  // length of the markup would cut it off.
  metabase.resize(size, ' ');
  return metabase;
}

TEST_F(ReadMetabaseTest, AMetabaseLargerThanTheBoundIsNotReadAndSaysSo) {
  WriteFile(probe_, "/srv/typed\r\n");
  // One byte over the bound is refused although the XML is valid and names the alias; the exact
  // bound, further down, is still read and reports nothing.
  WriteFile(metabase_, MetabaseOfSize(kMaxMetabaseBytes + 1));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Read(), "/srv/typed");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "cubbetd: the server configuration " + metabase_.string() +
                                                          " is larger than 8388608 bytes and is not read\n");
  EXPECT_EQ(ReadFile(probe_), "/srv/typed\r\n");

  WriteFile(metabase_, MetabaseOfSize(kMaxMetabaseBytes));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Read(), "/srv/cubbet");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadFile(probe_), "/srv/cubbet\r\n");
}

TEST_F(ReadMetabaseTest, ADirectoryTheMetabaseNamesStandsWhenTheProbeCannotKeepIt) {
  WriteFile(metabase_, MetabaseWith("<IIsWebVirtualDir Location=\"/LM/W3SVC/1/ROOT/cubbet\" Path=\"/srv/cubbet\"/>"));
  // The folder "missing" is never created, so the probe cannot be written; the answer is returned
  // all the same.
  EXPECT_EQ(ReadMetabase(metabase_, temp_.path() / "missing" / "$$$_cubbet.cgi", "cubbet"), "/srv/cubbet");
}

}  // namespace
}  // namespace cubbet
