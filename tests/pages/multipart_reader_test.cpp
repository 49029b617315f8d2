#include "pages/multipart_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace cubbet {
namespace {

// Holds the end of the header line plus the empty line, so it matches only where the name is the
// last thing in the part's header block.
const std::string kTitleTail = "\"Title\"\r\n\r\n";

// The headers must bring their own final line end; the one added here then forms the empty line
// before the value.
std::string Part(const std::string& headers, const std::string& value) {
  return "--B\r\n" + headers + "\r\n" + value + "\r\n";
}

// A further header puts a single line end after the name, so the tail does not match and the
// result is empty. The value needs a line end too: Hello at the very end of the body gives an
// empty string.
TEST(ReadMultipartField, TheFirstLineOfTheFirstPartWhoseHeaderEndsInTheTail) {
  const std::string title = "Content-Disposition: form-data; name=\"Title\"\r\n";
  const struct {
    const char* what;
    std::string body;
    std::string value;
  } cases[] = {
      {"a value", Part(title, "Hello"), "Hello"},
      {"an empty value", Part(title, ""), ""},
      {"only the first line", Part(title, "line one\r\nline two"), "line one"},
      {"the first of two parts", Part(title, "first") + Part(title, "second"), "first"},
      {"no such part", Part("Content-Disposition: form-data; name=\"Name\"\r\n", "Taro"), ""},
      {"a part with a further header", Part(title + "Content-Type: text/plain\r\n", "Hello"), ""},
      {"the header in other letter case", Part("content-disposition: form-data; name=\"Title\"\r\n", "x"), ""},
      {"no line end after the value", "--B\r\n" + title + "\r\nHello", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadMultipartField(c.body, kTitleTail), c.value) << c.what;
}

// The value runs to the end of its line, so the quotes and backslashes stay and the Content-Type
// line is left out.
TEST(ReadMultipartField, TheFileTailGivesTheQuotedPathAsTheClientSentIt) {
  const std::string body = Part(
      "Content-Disposition: form-data; name=\"FName\"; filename=\"C:\\Docs\\memo.txt\"\r\nContent-Type: text/plain\r\n",
      "data");
  EXPECT_EQ(ReadMultipartField(body, kFileTail), "\"C:\\Docs\\memo.txt\"");
}

TEST(FindFilePart, TheDataBeginsAfterTheEmptyLineOfTheFilePartsOwnHeaderBlock) {
  const std::string disposition = "Content-Disposition: form-data; name=\"FName\"; filename=\"a.bin\"\r\n";
  // Data that looks like headers and delimiters must be left as it is.
  const std::string data = "Content-Type: text/html\r\n\r\n<p>\r\n--B--\r\n";
  const struct {
    const char* what;
    std::string headers;
  } cases[] = {
      {"with a media type", disposition + "Content-Type: application/octet-stream\r\n"},
      {"without a media type", disposition},
      {"a media type in lower case", disposition + "content-type: image/png\r\n"},
      {"further headers", disposition + "Content-Type: text/plain\r\nContent-Transfer-Encoding: binary\r\n"},
  };
  // An earlier part whose value reads like a media type header, to show that the search is not
  // misled before it reaches the file part.
  const std::string before = Part("Content-Disposition: form-data; name=\"Title\"\r\n", "Content-Type: x");
  for (const auto& c : cases) {
    const std::string body = before + Part(c.headers, data) + "--B--\r\n";
    EXPECT_EQ(FindFilePart(body), data + "\r\n--B--\r\n") << c.what;
  }
  EXPECT_EQ(FindFilePart(before), "");
  // Here the header block breaks off without an empty line, so no data begins.
  EXPECT_EQ(FindFilePart(before + "--B\r\n" + disposition + "Content-Type: text/plain\r\n"), "");
}

TEST(DeclaredBoundary, TheBoundaryParameterQuotedOrNot) {
  const struct {
    std::string contentType;
    std::string boundary;
  } cases[] = {
      {"multipart/form-data; boundary=----WebKitFormBoundaryq8TMbYmTcLuZ5HX3",
       "----WebKitFormBoundaryq8TMbYmTcLuZ5HX3"},
      {"multipart/form-data;boundary=abc", "abc"},
      {"Multipart/Form-Data; BOUNDARY=abc", "abc"},
      {"multipart/form-data; boundary = abc ; charset=utf-8", "abc"},
      {"multipart/form-data; charset=utf-8; boundary=abc", "abc"},
      {"multipart/form-data; boundary=\"a b;c=d\"", "a b;c=d"},
      {"multipart/form-data; note=\"boundary=no;x\"; boundary=yes", "yes"},
      {"multipart/form-data; flag; boundary=abc", "abc"},
      {"multipart/form-data", ""},
      {"multipart/form-data; boundary=", ""},
      {"multipart/form-data; boundary=\"unclosed", ""},
      {"multipart/form-data; myboundary=abc", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DeclaredBoundary(c.contentType), c.boundary) << c.contentType;
}

TEST(TrimClosingBoundary, ADeclaredBoundaryEndsTheDataAtItsFirstDelimiter) {
  const std::string boundary = "----WebKitFormBoundaryq8TMbYmTcLuZ5HX3";
  const std::string delimiter = "\r\n--" + boundary;
  // Lines that look like delimiters of other boundaries, of the old shape among them.
  const std::string data = "x\r\n--other--\r\n\r\n-----------------------------7d31a435d08--\r\n\r\n--" +
                           boundary.substr(0, 10) + "\r\n\r\n";
  EXPECT_EQ(TrimClosingBoundary(data + delimiter + "--\r\n", boundary), data);
  EXPECT_EQ(TrimClosingBoundary(data + delimiter + "--", boundary), data);
  EXPECT_EQ(TrimClosingBoundary(delimiter + "--\r\n", boundary), "");
  // A part after the file is not the file's.
  EXPECT_EQ(TrimClosingBoundary(
                data + delimiter + "\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1" + delimiter + "--\r\n",
                boundary),
            data);
  EXPECT_EQ(TrimClosingBoundary(data, boundary), data);
}

// The shape is a line end, 29 hyphens, up to sixteen hexadecimal digits, two hyphens and a line
// end. The digits must also fit a signed 64-bit number: 7fffffffffffffff passes, 8000000000000000
// does not.
TEST(TrimClosingBoundary, WithoutADeclaredBoundaryOnlyTheOldShapeIsRecognised) {
  // Parentheses matter: braces would build a two-character string from 29 and the hyphen.
  const std::string hyphens29(29, '-');
  const struct {
    const char* what;
    std::string tail;
    bool trimmed;
  } cases[] = {
      {"hexadecimal digits", "\r\n" + hyphens29 + "7d31a435d08--\r\n", true},
      {"upper-case digits", "\r\n" + hyphens29 + "7D31A435D08--\r\n", true},
      {"decimal digits", "\r\n" + hyphens29 + "1234567890--\r\n", true},
      {"sixteen digits, not negative", "\r\n" + hyphens29 + "7fffffffffffffff--\r\n", true},
      {"sixteen digits, negative", "\r\n" + hyphens29 + "8000000000000000--\r\n", false},
      {"seventeen digits", "\r\n" + hyphens29 + "00000000000000001--\r\n", false},
      {"no digits", "\r\n" + hyphens29 + "--\r\n", false},
      {"letters beyond hexadecimal", "\r\n" + hyphens29 + "7d3g--\r\n", false},
      {"a current browser's boundary", "\r\n------WebKitFormBoundaryq8TMbYmTcLuZ5HX3--\r\n", false},
      {"no closing line end", "\r\n" + hyphens29 + "7d31a435d08--", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimClosingBoundary("file" + c.tail, ""), c.trimmed ? "file" : "file" + c.tail) << c.what;
  }
  // The last such delimiter counts, so a look-alike inside the data stays.
  const std::string inner = "a\r\n" + hyphens29 + "1--\r\nb";
  EXPECT_EQ(TrimClosingBoundary(inner + "\r\n" + hyphens29 + "2f--\r\n", ""), inner);
}

}  // namespace
}  // namespace cubbet
