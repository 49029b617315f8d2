#include "pages/mime_type.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp932.h"

namespace cubbet {
namespace {

using namespace literals;

TEST(MimeTypeFor, EveryExtensionOfTheTableInAnyCaseHasItsType) {
  const struct {
    std::string extension;
    std::string type;
  } table[] = {
      {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},        {"gif", "image/gif"},
      {"bmp", "image/bmp"},   {"mpg", "video/mpeg"},         {"avi", "video/avi"},
      {"mov", "video/quicktime"}, {"qt", "video/quicktime"}, {"htm", "text/html"},
      {"html", "text/html"},  {"rtf", "application/rtf"},    {"wav", "audio/wav"},
      {"doc", "application/msword"}, {"ra", "audio/x-pn-realaudio"}, {"au", "audio/basic"},
      {"snd", "audio/basic"}, {"mid", "audio/mid"},          {"midi", "audio/mid"},
      {"mp3", "audio/mpeg"},  {"txt", "text/plain"},         {"log", "text/plain"},
      {"c", "text/plain"},    {"hlp", "application/mshelp"}, {"zip", "application/zip"},
  };
  for (const auto& entry : table) {
    std::string upper = entry.extension;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    EXPECT_EQ(entry.type, MimeTypeFor("photo." + entry.extension)) << entry.extension;
    EXPECT_EQ(entry.type, MimeTypeFor("写真." + upper)) << upper;
  }
  EXPECT_EQ("image/jpeg", MimeTypeFor("13_photo.JpG"));
}

TEST(MimeTypeFor, OnlyTheTextAfterTheLastDotCountsAndAnythingElseIsAnOctetStream) {
  const struct {
    std::string fileName;
    std::string type;
  } cases[] = {
      {"archive.zip.exe", "application/x-octet-stream"},
      {"archive.exe.zip", "application/zip"},
      {"tool.exe", "application/x-octet-stream"},
      {"README", "application/x-octet-stream"},
      {"", "application/x-octet-stream"},
      {"name.", "application/x-octet-stream"},
      {".gif", "image/gif"},
      {"photo.jpg ", "application/x-octet-stream"},
      {"photo.jpg2", "application/x-octet-stream"},
      {"photo.jp", "application/x-octet-stream"},
      {"写真.表"_sj, "application/x-octet-stream"},  // the trail byte of 表 is a backslash
      // A last dot in a folder's name gives no extension of the file.
      {"folder.gif/photo", "application/x-octet-stream"},
      {"folder.gif\\photo", "application/x-octet-stream"},
      {"C.gif:photo", "application/x-octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.type, MimeTypeFor(c.fileName)) << c.fileName;
}

}  // namespace
}  // namespace cubbet
