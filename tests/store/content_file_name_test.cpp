/*
 * Checks the name that a record gives its content file and the reverse test, which tells from a
 * name alone whether a record could have produced it.
 */
#include "store/content_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace cubbet {
namespace {

// The text record carries a FileName to show that it is ignored while IsFile is unset.
TEST(ContentFileName, IsTheNumberWithTxtForATextAndTheStoredNameForAFile) {
  ContentRecord text;
  text.Number = 12;
  text.FileName = "ignored.txt";
  ContentRecord file;
  file.Number = 13;
  file.IsFile = true;
  file.FileName = "photo.jpg";
  EXPECT_EQ("12.txt", ContentFileName(text));
  EXPECT_EQ("13_photo.jpg", ContentFileName(file));
}

TEST(ContentFileName, NamesOfContentFilesAreThoseThatARecordNumberedFromOneCanHave) {
  struct Case {
    const char* name;
    bool content;
  };
  // A zero, a sign or a leading zero is refused because no number counted from one is written so.
  // An empty stored name still counts, as in 13_.
  const Case cases[] = {
      {"1.txt", true},        {"12.txt", true},          {"13_photo.jpg", true},
      {"13_", true},          {"13__.txt", true},        {"2147483647.txt", true},
      {"0.txt", false},       {"07.txt", false},         {"-5.txt", false},
      {"+5.txt", false},      {"2147483648.txt", false},  // above every number that FileNumber hands out
      {"12.TXT", false},      {"12.txt.bak", false},     {"12", false},
      {".txt", false},        {"_photo.jpg", false},     {"Content.dat", false},
      {"Content.new", false}, {"notes", false},          {"1 2.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.content, IsContentFileName(c.name)) << c.name;
}

}  // namespace
}  // namespace cubbet
