/*
 * Follows uploads through PutFileHandler, from the bytes of the multipart body to the content
 * record, the file in the cubbet's folder and the page that answers. The fixture holds one form,
 * already carrying an owner's session; a test changes its fields, sends it and reads the result
 * back from the store and the disk. Bodies go in either directly in the request or through a spool
 * file, since large ones are read in windows. Several tests send many uploads into the same
 * cubbet, so they look at the newest content and not at the only one.
 */
#include "pages/put_file_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "pages/contents_list_page.h"
#include "pages/cubbet_in_use.h"
#include "platform/cp932.h"
#include "platform/http/body_spool.h"
#include "platform/read_in_windows.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "support/session_marks.h"
#include "support/temp_directory.h"
#include "support/upload_form.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;
using testing::kCubbetInUse;
using testing::UploadForm;

// The pages are Shift_JIS, so the Japanese text is converted by _sj before it is compared with the
// answer.
const std::string kStored = "<H3>ファイルが送信されました</H3>\r\n"_sj;
const std::string kNothingSent = "<H3>なにも送信されず</H3>\r\n"_sj;

// Every byte value, and the texts a careless reader would take for headers or delimiters.
std::string BinaryData() {
  std::string data;
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  // After the 256 byte values come a header line with its empty line, a delimiter broken off after
  // 20 characters of the boundary, and a closing line with a foreign boundary. The final CRLF
  // checks that just one CRLF is taken as part of the real delimiter and this one stays in the
  // file.
  return data + "\r\nContent-Type: text/html\r\n\r\n\r\n--" + UploadForm().boundary.substr(0, 20) +
         "\r\n-----------------------------7d31a435d08--\r\n" + "\r\n";
}

class PutFile : public testing::CubbetInUse {
 protected:
  PutFile() { form.session = Session(kOwner); }

  Response Put(const UploadForm& upload) { return Put(upload.ContentType(), upload.Body()); }
  Response Put(const std::string& contentType, const std::string& body) {
    return site.Run(PutFileHandler, site.Upload("/PutFile", contentType, body));
  }
  // The upload as the server hands over a large one: in an unnamed file, read through its mapping.
  Response PutSpooled(const std::string& contentType, const std::string& body) {
    const std::filesystem::path folder = site.site.path() / "spool";
    PrepareSpoolFolder(folder);
    BodySpool spool(folder, 0);
    spool.Append(body);
    // The body is left empty here because the spool supplies it.
    Request request = site.Upload("/PutFile", contentType, {});
    std::move(spool).MoveInto(request);
    // Set by hand, as the request was made with an empty body. The handler treats a body that does
    // not match this length as cut short.
    request.ContentLength = static_cast<std::int64_t>(body.size());
    return site.Run(PutFileHandler, request);
  }

  // Builds the list from the cubbet as it is at the time of the call, so for a successful upload
  // it has to be called after the upload.
  std::string Page(const std::string& note) {
    return PageFrame(
        system().store, "<TITLE>Send File</TITLE>\r\n", GetContentScript(),
        PageBanner(system().store) + note +
            ContentsListPage(system(), FindSession(system().session, form.session), kCubbetInUse, form.session));
  }

  // The one content stored, and the bytes of its file.
  ContentRecord OnlyContent() {
    // If there is not exactly one content, an empty record comes back and the caller's comparison
    // fails, instead of an element being read that does not exist.
    const std::vector<ContentRecord> contents = Contents();
    return contents.size() == 1 ? contents[0] : ContentRecord{};
  }
  std::string FileOf(const ContentRecord& content) {
    // A file content lies under its number, an underscore and its stored name, as in 8_memo.txt.
    return testing::ReadFile(FolderPath() + "/" + std::to_string(content.Number) + "_" + content.FileName);
  }

  UploadForm form;
};

TEST_F(PutFile, ABrowsersUploadBecomesTheNextContentWithExactlyTheFilesBytes) {
  // The next number comes from this counter and not from the contents present: the cubbet is
  // empty, yet the upload becomes number 8 while CurrentFiles goes from 0 to 1.
  Change([](CubbetRecord& r) { r.FileNumber = 7; });
  form.title = "メモ"_sj;
  form.name = "Taro";
  form.email = "taro@example.jp";
  form.clientPath = "C:\\Docs\\memo.txt";
  form.data = "0123456789";
  const Response response = Put(form);

  // Compared as a whole record, so fields not set here must keep their defaults. The time comes
  // from the test site's own clock.
  ContentRecord expected;
  expected.Number = 8;
  expected.IsFile = true;
  expected.Title = "メモ"_sj;
  expected.Name = "Taro";
  expected.EMail = "taro@example.jp";
  expected.DateTime = site.now->load();
  expected.FileName = "memo.txt";
  expected.Size = 10;
  expected.RemoteAddr = testing::kClientAddress;
  ASSERT_EQ(Contents(), std::vector<ContentRecord>{expected});
  EXPECT_EQ(State().files, std::vector<std::string>{"8_memo.txt"});
  EXPECT_EQ(testing::ReadFile(FolderPath() + "/8_memo.txt"), "0123456789");
  EXPECT_EQ(Record().FileNumber, 8);
  EXPECT_EQ(Record().CurrentFiles, 1);
  EXPECT_EQ(Record().CurrentSize, 10);

  EXPECT_EQ(response.Content, Page(kStored));
  EXPECT_NE(response.Content.find("\"> memo.txt</A>"), std::string::npos);
  EXPECT_TRUE(testing::StampedAndNotBusy(*FindSession(system().session, form.session).entry));
}

TEST_F(PutFile, TheFileEndsAtTheDelimiterOfTheBoundaryTheRequestDeclares) {
  // The quoted row has a space in its boundary, which a header can carry only inside quotes. In
  // the last row no boundary is declared and the old shape has to be recognised by its looks; the
  // data contains a similar closing line, which must still end up in the file.
  const struct {
    const char* client;
    std::string boundary;
    std::string contentType;  // empty: as UploadForm declares it
  } cases[] = {
      {"Chromium", "----WebKitFormBoundaryq8TMbYmTcLuZ5HX3", ""},
      {"Firefox", "----geckoformboundary5d1bbf0c0b4e5d2a7e1c3f9b", ""},
      {"an older Firefox", "---------------------------3141592653589793238462643383", ""},
      {"curl", "------------------------d74496d66958873e", ""},
      {"a quoted boundary", "simple boundary", "multipart/form-data; boundary=\"simple boundary\""},
      {"the old shape, declared", "---------------------------7d41b3c28e4", ""},
      {"the old shape, not declared", "---------------------------7d41b3c28e4", "multipart/form-data"},
  };
  form.data = BinaryData();
  for (const auto& c : cases) {
    form.boundary = c.boundary;
    Put(c.contentType.empty() ? form.ContentType() : c.contentType, form.Body());
    const ContentRecord stored = Contents().back();
    EXPECT_EQ(stored.Size, static_cast<std::int32_t>(form.data.size())) << c.client;
    EXPECT_EQ(FileOf(stored), form.data) << c.client;
  }
}

// A large file is searched for its delimiter and written a window at a time, the windows counted
// from the first byte of the data.
TEST_F(PutFile, ASpooledUploadIsStoredWholeWhereverItsDelimiterAndLookalikesFallAgainstTheWindows) {
  constexpr std::size_t kWindow = kReadWindow;
  const std::string delimiter = "\r\n--" + form.boundary;
  const std::size_t length = delimiter.size();
  // Differs from the real delimiter in its last byte alone, so a search that stops comparing
  // early, for example at a window's border, would cut the file there.
  std::string almost = delimiter;
  almost.back() = '#';
  // Bytes that never repeat a window, so that a window written in the place of another shows; every
  // value but CR, so that no lookalike below is made a delimiter by the byte before it.
  const auto data = [](std::size_t size, const std::vector<std::pair<std::size_t, std::string>>& inserts) {
    // Seeded with the size, so a case gets the same bytes on every run.
    std::minstd_rand random(size);
    std::string bytes(size, 0);
    for (char& byte : bytes) {
      // The generator gives values below 2^31; the shift drops the 8 lowest bits and the cast
      // keeps the 8 above them.
      byte = static_cast<char>(random() >> 8);
      if (byte == '\r') byte = '\0';
    }
    // An insert overwrites as many bytes as it is long, so the data keeps its size as long as the
    // insert ends inside it.
    for (const auto& [at, text] : inserts) bytes.replace(at, text.size(), text);
    return bytes;
  };
  // The data's size is the offset at which the real delimiter starts. With kWindow - length it
  // fills the first window to its last byte; with kWindow - 1 only its CR lies in that window. In
  // the last row 10 delimiter bytes start at kWindow - 3, so 3 lie before the border and 7 after
  // it, and they end exactly at kWindow + 7, where the real delimiter follows.
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"the delimiter ends at the first border", data(kWindow - length, {})},
      {"its last byte beyond the border", data(kWindow - length + 1, {})},
      {"half of it beyond the border", data(kWindow - length / 2, {})},
      {"all but its CR beyond the border", data(kWindow - 1, {})},
      {"the delimiter begins at the border", data(kWindow, {})},
      {"the delimiter in the third window", data(2 * kWindow + 5, {})},
      {"lookalikes across, ending at and beginning at the borders",
       data(3 * kWindow + 100, {{kWindow - length / 2, almost},
                                {2 * kWindow - length, almost},
                                {2 * kWindow, almost},
                                {3 * kWindow - 1, "x" + delimiter.substr(1)},
                                {3 * kWindow + 50, "\r\n-" + form.boundary}})},
      {"a delimiter's first bytes end the data", data(kWindow + 7, {{kWindow - 3, delimiter.substr(0, 10)}})},
  };
  for (const auto& c : cases) {
    form.data = c.data;
    EXPECT_NE(PutSpooled(form.ContentType(), form.Body()).Content.find(kStored), std::string::npos) << c.what;
    const ContentRecord stored = Contents().back();
    EXPECT_EQ(stored.Size, static_cast<std::int32_t>(c.data.size())) << c.what;
    EXPECT_TRUE(FileOf(stored) == c.data) << c.what;  // not printed: megabytes
  }
  // The old shape of delimiter, without a declared boundary, is found at the end of a large body too.
  form.boundary = "---------------------------7d41b3c28e4";
  // Three bytes into the third window, so the delimiter is not in the window read first.
  form.data = data(2 * kWindow + 3, {});
  PutSpooled("multipart/form-data", form.Body());
  EXPECT_TRUE(FileOf(Contents().back()) == form.data);
}

TEST_F(PutFile, WithoutADeclaredBoundaryAnotherShapeOfDelimiterStaysInTheFile) {
  form.data = "0123456789";
  Put("multipart/form-data", form.Body());
  // The form's usual boundary does not have the old shape, so nothing marks the end and the
  // closing line belongs to the file: 10 bytes of data and 8 more around the boundary's own
  // length.
  const std::string kept = form.data + "\r\n--" + form.boundary + "--\r\n";
  EXPECT_EQ(OnlyContent().Size, static_cast<std::int32_t>(kept.size()));
  EXPECT_EQ(FileOf(OnlyContent()), kept);
}

TEST_F(PutFile, TheDataBeginsAfterTheFilePartsHeadersWhateverTheyAre) {
  const std::string data = BinaryData();
  // The rows are the usual header, none at all, a lower-case name and two headers. The data has a
  // Content-Type line and an empty line of its own, so it must begin after the first empty line
  // and not after a later one.
  for (const char* headers : {"Content-Type: application/octet-stream\r\n", "", "content-type: text/plain\r\n",
                              "Content-Type: text/plain\r\nContent-Transfer-Encoding: binary\r\n"}) {
    form.fileHeaders = headers;
    form.data = data;
    Put(form);
    EXPECT_EQ(FileOf(Contents().back()), data) << headers;
  }
}

TEST_F(PutFile, TheStoredNameIsTheLastComponentOfTheClientsPathAndNeverLeavesTheFolder) {
  std::string long100(100, 'n');
  std::string wide41;
  // 41 characters of 2 bytes are 82 bytes, and the limit of 80 leaves 40 whole characters. A
  // search for backslashes byte by byte would take each trail byte for a path separator.
  for (int i = 0; i < 41; ++i) wide41 += "表"_sj;  // its trail byte is a backslash
  // Slash, backslash and colon all end a component, and a last component that is empty, "." or
  // ".." becomes "unnamed". Control characters turn into underscores. The literal with them is
  // split because a hex escape would otherwise swallow a following letter such as b.
  const struct {
    std::string clientPath;
    std::string stored;
  } cases[] = {
      {"memo.txt", "memo.txt"},
      {"C:\\Docs\\memo.txt", "memo.txt"},
      {"/home/taro/memo.txt", "memo.txt"},
      {"a/b\\c:memo.txt", "memo.txt"},
      {"予定表.txt"_sj, "予定表.txt"_sj},
      {"C:\\書類\\予定表.txt"_sj, "予定表.txt"_sj},
      {"../../Cubbet.ini", "Cubbet.ini"},
      {"..", "unnamed"},
      {".", "unnamed"},
      {"C:\\Docs\\..", "unnamed"},
      {"C:\\Docs\\", "unnamed"},
      {"/", "unnamed"},
      {"a\x01"
       "b\x1f"
       "c\x7f.txt",
       "a_b_c_.txt"},
      {long100, long100.substr(0, 80)},
      {wide41, wide41.substr(0, 80)},
  };
  form.data = "data";
  for (const auto& c : cases) {
    form.clientPath = c.clientPath;
    Put(form);
    const ContentRecord stored = Contents().back();
    EXPECT_EQ(stored.FileName, c.stored) << c.clientPath;
    // Five rows end up as "unnamed"; the number in front keeps their files apart.
    EXPECT_EQ(FileOf(stored), "data") << c.clientPath;
  }
  // Each content file lies in the cubbet's folder under its number and the stored name.
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) expected.push_back(std::to_string(i + 1) + "_" + cases[i].stored);
  // Sorted as text, not by number: "10_" comes before "1_" because the digit 0 has a lower code
  // than the underscore.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(State().files, expected);
}

TEST_F(PutFile, ABodyCutShortIsReportedWithoutTheListAndWithoutLookingAtTheSession) {
  form.data = "0123456789";
  const std::string body = form.Body();
  const testing::CubbetState before = State();
  // The last 20 bytes are missing while the declared length stays that of the full body, as when a
  // connection breaks off.
  Request cut = site.Upload("/PutFile", form.ContentType(), body.substr(0, body.size() - 20));
  cut.ContentLength = static_cast<std::int64_t>(body.size());
  EXPECT_EQ(site.Run(PutFileHandler, cut).Content,
            PageFrame(system().store, "<TITLE>Send File</TITLE>\r\n", GetContentScript(),
                      PageBanner(system().store) + "<H3>送信中トラブル発生</H3>\r\n"_sj));
  EXPECT_EQ(State(), before);
  // A tick of 0 means that the session was not stamped, although its text was in the part that
  // arrived.
  EXPECT_EQ(FindSession(system().session, form.session).entry->LastTick, 0u);
}

TEST_F(PutFile, OnlyTheFirstLineOfATextFieldIsStored) {
  form.title = "first line\r\nsecond line";
  form.data = "x";
  Put(form);
  EXPECT_EQ(OnlyContent().Title, "first line");
}

TEST_F(PutFile, AnEmptyFileNoFileChosenOrNoNameStoreNothingAndKeepTheNumber) {
  // A counter other than 0 lets the final comparison show that no number was used up by the
  // uploads that store nothing.
  Change([](CubbetRecord& r) { r.FileNumber = 7; });
  const testing::CubbetState before = State();
  const struct {
    const char* what;
    std::string clientPath;
    std::string data;
  } cases[] = {
      {"an empty file", "empty.txt", ""},
      {"no file chosen", "", ""},
      {"data without a name", "", "data"},
  };
  for (const auto& c : cases) {
    form.clientPath = c.clientPath;
    form.data = c.data;
    EXPECT_EQ(Put(form).Content, Page(kNothingSent)) << c.what;
  }
  // A body whose file part is missing altogether.
  const std::string body = form.Body();
  // Keeps the body up to the delimiter in front of the file part and closes it there, so the text
  // fields arrive in a well-formed body without any FName.
  EXPECT_EQ(Put(form.ContentType(),
                body.substr(0, body.find("--" + form.boundary + "\r\nContent-Disposition: form-data; name=\"FName\"")) +
                    "--" + form.boundary + "--\r\n")
                .Content,
            Page(kNothingSent));
  EXPECT_EQ(State(), before);
}

}  // namespace
}  // namespace cubbet
