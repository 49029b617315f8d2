#include "pages/mime_type.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp932.h"
#include "system/deployment.h"

namespace cubbet {
namespace {

using namespace literals;

// Matching ignores letter case but is otherwise exact: a leading dot, a trailing space, a prefix
// such as jp or full-width letters end in application/x-octet-stream, as does the empty extension.
TEST(MimeTypeForTest, EveryExtensionOfTheTableInEitherCaseAndNothingElse) {
  const struct {
    std::string extension;
    std::string type;
  } cases[] = {
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"mpg", "video/mpeg"},
      {"avi", "video/avi"},
      {"mov", "video/quicktime"},
      {"qt", "video/quicktime"},
      {"htm", "text/html"},
      {"html", "text/html"},
      {"rtf", "application/rtf"},
      {"wav", "audio/wav"},
      {"doc", "application/msword"},
      {"ra", "audio/x-pn-realaudio"},
      {"au", "audio/basic"},
      {"snd", "audio/basic"},
      {"mid", "audio/mid"},
      {"midi", "audio/mid"},
      {"mp3", "audio/mpeg"},
      {"txt", "text/plain"},
      {"log", "text/plain"},
      {"c", "text/plain"},
      {"hlp", "application/mshelp"},
      {"zip", "application/zip"},
      {"JPG", "image/jpeg"},
      {"Html", "text/html"},
      {"exe", "application/x-octet-stream"},
      {"", "application/x-octet-stream"},
      {".jpg", "application/x-octet-stream"},
      {"jpg ", "application/x-octet-stream"},
      {"jp", "application/x-octet-stream"},
      {"mpeg", "application/x-octet-stream"},
      {"ｊｐｇ"_sj, "application/x-octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(MimeTypeFor(c.extension), c.type) << "\"" << c.extension << "\"";
}

// The modern look adds the files that a current browser shows; the written types keep their type
// and their OBJECT, and without the option the new ones stay unknown.
TEST(MimeTypeForTest, TheCurrentTableAddsTheTypesOfTodaysBrowsersEachWithItsElement) {
  const struct {
    std::string extension;
    std::string type;
    Embedding embedding;
  } cases[] = {
      {"png", "image/png", Embedding::Image},
      {"PNG", "image/png", Embedding::Image},
      {"webp", "image/webp", Embedding::Image},
      {"svg", "image/svg+xml", Embedding::Image},
      {"Svg", "image/svg+xml", Embedding::Image},
      {"pdf", "application/pdf", Embedding::Document},
      {"mp4", "video/mp4", Embedding::Video},
      {"webm", "video/webm", Embedding::Video},
      {"ogv", "video/ogg", Embedding::Video},
      {"ogg", "audio/ogg", Embedding::Audio},
      {"OGA", "audio/ogg", Embedding::Audio},
      {"m4a", "audio/mp4", Embedding::Audio},
      {"jpg", "image/jpeg", Embedding::Object},
      {"html", "text/html", Embedding::Object},
      {"mp3", "audio/mpeg", Embedding::Object},
      {"svgz", "application/x-octet-stream", Embedding::Object},
      {"exe", "application/x-octet-stream", Embedding::Object},
      {"", "application/x-octet-stream", Embedding::Object},
  };
  for (const auto& c : cases) {
    const MediaType current = MediaTypeFor(c.extension, MediaTable::Current);
    EXPECT_EQ(current.type, c.type) << "\"" << c.extension << "\"";
    EXPECT_EQ(current.embedding, c.embedding) << "\"" << c.extension << "\"";
    const bool written = c.embedding == Embedding::Object;
    EXPECT_EQ(MimeTypeFor(c.extension, MediaTable::Written), written ? c.type : "application/x-octet-stream")
        << "\"" << c.extension << "\"";
    EXPECT_EQ(MediaTypeFor(c.extension, MediaTable::Written).embedding, Embedding::Object) << c.extension;
  }
}

TEST(MimeTypeForTest, OnlyTheModernLookReadsTheCurrentTable) {
  Deployment deployment;
  EXPECT_EQ(MediaTableOf(deployment), MediaTable::Written);
  deployment.modernPagesFolder = "/cubbet/";
  EXPECT_EQ(MediaTableOf(deployment), MediaTable::Current);
}

// A dot counts only if no backslash, slash or colon comes after it, so dir.d\file has no extension
// while dir.d\file.txt gives txt.
TEST(FileExtensionTest, TheTextAfterTheLastDotUnlessASeparatorFollowsIt) {
  const struct {
    std::string fileName;
    std::string extension;
  } cases[] = {
      {"photo.jpg", "jpg"},
      {"archive.tar.gz", "gz"},
      {"PHOTO.JPG", "JPG"},
      {"noextension", ""},
      {"trailing.", ""},
      {".profile", "profile"},
      {"dir.d\\file", ""},
      {"dir.d/file", ""},
      {"C:file", ""},
      {"a.b:c", ""},
      {"dir.d\\file.txt", "txt"},
      {"予定表.mid"_sj, "mid"},
      // The trail byte of 表 is a backslash, which is no separator.
      {"a.表"_sj, "表"_sj},
      {"表.表"_sj, "表"_sj},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExtension(c.fileName), c.extension) << Cp932ToUtf8(c.fileName);
}

}  // namespace
}  // namespace cubbet
