#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "support/file_size_cap.h"
#include "support/temp_directory.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace cubbet::literals;
using Entries = std::vector<IniFile::Entry>;

TEST(IniFileTest, ParsesSectionsKeysAndValues) {
  // The input mixes CRLF and LF endings and leaves the last line unterminated, and every one of
  // these lines must still be split correctly.
  const IniFile ini = IniFile::Parse(
      "orphan=before any section\r\n"
      "; a comment\r\n"
      "[First]\r\n"
      "  Key One \t=  a value  with inner blanks \t\r\n"
      "no equals sign here\n"
      "empty=\n"
      "\t;commented=out\n"
      "eq=a=b\n"
      "\r\n"
      " [ Second ] \n"
      "x=1");
  EXPECT_EQ((std::vector<std::string>{"First", "Second"}), ini.SectionNames());
  // Only the first equals sign splits a line, so "eq=a=b" gives key "eq" with value "a=b". Blanks
  // around key and value go, inner ones stay, and the line without an equals sign adds no entry.
  EXPECT_EQ((Entries{{"Key One", "a value  with inner blanks"}, {"empty", ""}, {"eq", "a=b"}}),
            ini.SectionValues("First"));
  EXPECT_EQ((Entries{{"x", "1"}}), ini.SectionValues("second"));
  EXPECT_FALSE(ini.ValueExists("First", "orphan"));
  EXPECT_FALSE(ini.ValueExists("First", ";commented"));
  EXPECT_TRUE(ini.ValueExists("First", "empty"));
  // A key that is present with an empty value returns that empty value; the default is only for a
  // missing key or section.
  EXPECT_EQ("", ini.ReadString("First", "empty", "default"));
  EXPECT_EQ("default", ini.ReadString("First", "missing", "default"));
  EXPECT_EQ("default", ini.ReadString("Missing", "x", "default"));
  EXPECT_TRUE(ini.SectionValues("Missing").empty());
}

TEST(IniFileTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  IniFile ini = IniFile::Parse("[_Cubbet_]\r\nCubbetPW=old\r\n");
  EXPECT_TRUE(ini.SectionExists("_cubbet_"));
  EXPECT_TRUE(ini.ValueExists("_CUBBET_", "cubbetpw"));
  EXPECT_EQ("old", ini.ReadString("_cUBBET_", "CUBBETpw", ""));

  // Differently cased names must hit the existing section and key, leaving the spelling from the
  // parsed text in the output instead of adding a second entry.
  ini.WriteString("_CUBBET_", "CUBBETPW", "new");
  ini.WriteString("_cubbet_", "Added", "v");
  EXPECT_EQ("[_Cubbet_]\r\nCubbetPW=new\r\nAdded=v\r\n", ini.Serialize());
}

TEST(IniFileTest, KeepsOrderAndAppendsNewNamesAtTheEnd) {
  IniFile ini = IniFile::Parse("[B]\nz=1\na=2\n[A]\nm=3\n");
  // A new key goes to the end of its own section and a new section to the end of the file, while
  // replacing "m" keeps its position.
  ini.WriteString("B", "k", "4");
  ini.WriteString("C", "first", "5");
  ini.WriteString("A", "m", "6");
  EXPECT_EQ(
      "[B]\r\nz=1\r\na=2\r\nk=4\r\n"
      "\r\n"
      "[A]\r\nm=6\r\n"
      "\r\n"
      "[C]\r\nfirst=5\r\n",
      ini.Serialize());
}

TEST(IniFileTest, FirstOfDuplicatesWinsAndIsTheOneReplaced) {
  IniFile ini = IniFile::Parse("[S]\nk=first\nK=second\n[other]\nq=1\n[s]\nk=third\nlate=4\n");
  EXPECT_EQ("first", ini.ReadString("S", "k", ""));
  EXPECT_EQ("4", ini.ReadString("S", "late", ""));
  EXPECT_EQ((std::vector<std::string>{"S", "other"}), ini.SectionNames());

  ini.WriteString("s", "K", "replaced");
  EXPECT_EQ("[S]\r\nk=replaced\r\nK=second\r\nk=third\r\nlate=4\r\n\r\n[other]\r\nq=1\r\n", ini.Serialize());

  ini.DeleteKey("S", "k");
  EXPECT_FALSE(ini.ValueExists("S", "k"));
  EXPECT_EQ((Entries{{"late", "4"}}), ini.SectionValues("S"));
}

TEST(IniFileTest, ErasesSectionsAndKeys) {
  IniFile ini = IniFile::Parse("[_List_]\n1=alpha\n2=beta\n[###_1_###]\nName=alpha\n[Keep]\nx=1\n");
  ini.EraseSection("###_1_###");
  ini.DeleteKey("_list_", "1");
  // Deleting an absent key, or anything from an absent section, does nothing and must not create
  // the section.
  ini.DeleteKey("_List_", "absent");
  ini.DeleteKey("Absent", "1");
  ini.EraseSection("Absent");
  EXPECT_FALSE(ini.SectionExists("###_1_###"));
  EXPECT_EQ((std::vector<std::string>{"_List_", "Keep"}), ini.SectionNames());
  EXPECT_EQ("[_List_]\r\n2=beta\r\n\r\n[Keep]\r\nx=1\r\n", ini.Serialize());

  ini.DeleteKey("_List_", "2");
  EXPECT_TRUE(ini.SectionExists("_List_"));  // an emptied section stays until it is erased
  EXPECT_EQ("[_List_]\r\n\r\n[Keep]\r\nx=1\r\n", ini.Serialize());
  EXPECT_EQ("", IniFile().Serialize());
}

TEST(IniFileTest, ReadsIntegersAndBooleansWithDefaults) {
  struct Case {
    const char* value;
    std::int32_t integer;  // read with the default 77
    int boolean;           // read with the default true and with false: 1, 0, or -1 for the default
  };
  // An integer needs the whole value to be decimal digits after at most one sign, and must fit 32
  // bits: 2147483647 is read, 2147483648 gives 77. Any nonzero integer is true as a boolean, and
  // text that is no valid integer gives the boolean default too.
  const Case cases[] = {
      {"0", 0, 0},
      {"1", 1, 1},
      {"42", 42, 1},
      {"-7", -7, 1},
      {"+7", 7, 1},
      {"007", 7, 1},
      {"2147483647", 2147483647, 1},
      {"-2147483648", -2147483647 - 1, 1},
      {"2147483648", 77, -1},
      {"-2147483649", 77, -1},
      {"99999999999999999999", 77, -1},
      {"", 77, -1},
      {"12abc", 77, -1},
      {"abc", 77, -1},
      {"1.5", 77, -1},
      {"1 2", 77, -1},
      {"+-1", 77, -1},
      {"--1", 77, -1},
      {"+", 77, -1},
      {"-", 77, -1},
      {"0x10", 77, -1},
      {"$10", 77, -1},
      {"true", 77, -1},
  };
  for (const Case& c : cases) {
    IniFile ini;
    ini.WriteString("S", "k", c.value);
    EXPECT_EQ(c.integer, ini.ReadInteger("S", "k", 77)) << '"' << c.value << '"';
    // Reading with both defaults tells a parsed value from a default that happens to match it.
    EXPECT_EQ(c.boolean == -1 ? true : c.boolean == 1, ini.ReadBool("S", "k", true)) << c.value;
    EXPECT_EQ(c.boolean == -1 ? false : c.boolean == 1, ini.ReadBool("S", "k", false)) << c.value;
  }
  const IniFile blankPadded = IniFile::Parse("[S]\nk=  12 \t\n");
  EXPECT_EQ(12, blankPadded.ReadInteger("S", "k", 77));
  EXPECT_EQ(77, blankPadded.ReadInteger("S", "missing", 77));
  EXPECT_TRUE(blankPadded.ReadBool("Missing", "k", true));
}

TEST(IniFileTest, WritesIntegersBooleansAndDateTimesAsText) {
  IniFile ini;
  // This value is beyond 32 bits and must be written whole, not truncated.
  ini.WriteInteger("S", "big", 5'000'000'000);
  ini.WriteInteger("S", "negative", -12);
  ini.WriteBool("S", "on", true);
  ini.WriteBool("S", "off", false);
  // The hour is written without a leading zero, but minutes and seconds have two digits. A time of
  // exactly midnight is left out, as the "day" entry shows, and reads back as midnight.
  ini.WriteDateTime("S", "stamp", EncodeDateTime({2003, 11, 20, 9, 5, 33, 0}));
  ini.WriteDateTime("S", "day", EncodeDateTime({2003, 11, 20, 0, 0, 0, 0}));
  EXPECT_EQ(
      "[S]\r\nbig=5000000000\r\nnegative=-12\r\non=1\r\noff=0\r\n"
      "stamp=2003/11/20 9:05:33\r\nday=2003/11/20\r\n",
      ini.Serialize());
  EXPECT_TRUE(ini.ReadBool("S", "on", false));
  EXPECT_FALSE(ini.ReadBool("S", "off", true));
  EXPECT_EQ(EncodeDateTime({2003, 11, 20, 9, 5, 33, 0}), ini.ReadDateTime("S", "stamp", -1.0));
  EXPECT_EQ(EncodeDateTime({2003, 11, 20, 0, 0, 0, 0}), ini.ReadDateTime("S", "day", -1.0));
}

TEST(IniFileTest, BadDateTimesGiveTheDefault) {
  // 2003 is not a leap year, so 29 February is rejected. A bare number such as 37945.5 is not
  // taken as a date either.
  const IniFile ini = IniFile::Parse("[S]\na=\nb=2003/02/29\nc=yesterday\nd=37945.5\n");
  for (const char* key : {"a", "b", "c", "d", "missing"}) {
    EXPECT_EQ(-2.5, ini.ReadDateTime("S", key, -2.5)) << key;
  }
}

TEST(IniFileTest, WrittenValuesReadBackAsStored) {
  IniFile ini;
  // A line break in a value must not open a new key or section in the file.
  ini.WriteString("S", "name", "  evil\r\n[_Cubbet_]\r\nPassword=x\n ");
  ini.WriteString("S", "japanese", "表示ソフト"_sj);  // second bytes 0x5C and the like stay bytes
  const std::string text = ini.Serialize();
  EXPECT_EQ("[S]\r\nname=evil  [_Cubbet_]  Password=x\r\njapanese=" + "表示ソフト"_sj + "\r\n", text);
  const IniFile back = IniFile::Parse(text);
  EXPECT_EQ(ini.SectionValues("S"), back.SectionValues("S"));
  EXPECT_EQ(text, back.Serialize());
}

class IniFileOnDiskTest : public ::testing::Test {
 protected:
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified, so the names are sorted to compare reliably.
    std::ranges::sort(names);
    return names;
  }

  testing::TempDirectory temp_;
  // Refers to the path held through temp_, so temp_ must stay declared first: members are
  // initialized in declaration order.
  const fs::path& dir_ = temp_.path();
};

TEST_F(IniFileOnDiskTest, MissingFileReadsAsEmpty) {
  EXPECT_TRUE(ReadIniFile(dir_ / "absent.ini").SectionNames().empty());
  EXPECT_TRUE(ReadIniFile(dir_ / "no_folder" / "absent.ini").SectionNames().empty());
}

TEST_F(IniFileOnDiskTest, UnreadableFileThrows) {
  // A directory in the file's place exists but cannot be read as a file, which must throw instead
  // of passing for a missing, empty ini.
  fs::create_directory(dir_ / "folder.ini");
  EXPECT_THROW(ReadIniFile(dir_ / "folder.ini"), std::runtime_error);
}

TEST_F(IniFileOnDiskTest, RoundTripsThroughAFileOwnerOnly) {
  const fs::path path = dir_ / "_Cubbet.ini";
  testing::WriteFile(path, "[Old]\nx=1\n");
  fs::permissions(path,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  IniFile ini;
  ini.WriteString("_Cubbet_", "Status", "1");
  ini.WriteString("_List_", "3", "box");
  ASSERT_TRUE(WriteIniFile(path, ini));

  EXPECT_EQ("[_Cubbet_]\r\nStatus=1\r\n\r\n[_List_]\r\n3=box\r\n", testing::ReadFile(path));
  EXPECT_EQ(ini.Serialize(), ReadIniFile(path).Serialize());
  struct stat info {};
  ASSERT_EQ(0, ::stat(path.c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  EXPECT_EQ(std::vector<std::string>{"_Cubbet.ini"}, FolderEntries());
}

TEST_F(IniFileOnDiskTest, UpdateChangesTheFileInPlace) {
  const fs::path path = dir_ / "Cubbet.ini";
  testing::WriteFile(path, "[Pre_CubbetPlaza]\nIniDirectory=AB\nOther=1\n");
  ASSERT_TRUE(UpdateIniFile(path, [](IniFile& ini) { ini.WriteString("pre_cubbetplaza", "IniDirectory", "CD"); }));
  EXPECT_EQ("[Pre_CubbetPlaza]\r\nIniDirectory=CD\r\nOther=1\r\n", testing::ReadFile(path));

  ASSERT_TRUE(UpdateIniFile(dir_ / "new.ini", [](IniFile& ini) { ini.WriteBool("S", "k", true); }));
  EXPECT_EQ("[S]\r\nk=1\r\n", testing::ReadFile(dir_ / "new.ini"));
}

TEST_F(IniFileOnDiskTest, FailedWriteLeavesNothingBehind) {
  IniFile ini;
  ini.WriteString("S", "k", "v");
  testing::WriteFile(dir_ / "plain_file", "x");
  fs::create_directory(dir_ / "a_folder.ini");

  // Three ways to fail: the parent folder is missing, the parent is a plain file, and the target
  // itself is a directory. Each must return false without throwing.
  EXPECT_FALSE(WriteIniFile(dir_ / "missing_folder" / "x.ini", ini));
  EXPECT_FALSE(WriteIniFile(dir_ / "plain_file" / "x.ini", ini));  // even root cannot enter a file
  EXPECT_FALSE(WriteIniFile(dir_ / "a_folder.ini", ini));

  EXPECT_EQ("x", testing::ReadFile(dir_ / "plain_file"));
  EXPECT_TRUE(fs::is_empty(dir_ / "a_folder.ini"));
  EXPECT_EQ((std::vector<std::string>{"a_folder.ini", "plain_file"}), FolderEntries());
}

TEST_F(IniFileOnDiskTest, WriteThatFailsMidwayKeepsTheOldFileWhole) {
  const fs::path path = dir_ / "_Cubbet.ini";
  const std::string old = "[_Cubbet_]\r\nStatus=1\r\n";
  testing::WriteFile(path, old);
  IniFile big;
  // 200 values of 100 bytes come to over 20000 bytes, well past the 4096 cap, so the write starts
  // but cannot finish.
  for (int i = 0; i < 200; ++i) big.WriteString("_List_", std::to_string(i), std::string(100, 'x'));

  bool written = true;
  {
    // The inner block ends the cap before the checks run, which is why the result is declared
    // outside it.
    const testing::FileSizeCap cap(4096);
    written = WriteIniFile(path, big);
  }
  EXPECT_FALSE(written);
  // The old text must survive byte for byte, so new contents cannot be written straight over the
  // existing file.
  EXPECT_EQ(old, testing::ReadFile(path));
  EXPECT_EQ(std::vector<std::string>{"_Cubbet.ini"}, FolderEntries());
}

}  // namespace
}  // namespace cubbet
