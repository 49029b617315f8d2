#pragma once
// The reader of the upload form's multipart/form-data body: the few operations with which the
// PutFile action takes its fields and its file out of the raw body. The form sends its text fields
// first and the file last, and the reader relies on that order. Everything works on views into the
// body, which may be a large read-only mapped file, and nothing copies it. The searches that may run
// far into the body read it in windows and hand each window they pass to release.
#include <string_view>

#include "platform/read_in_windows.h"

namespace cubbet {

// What every part header that the reader looks for begins with.
inline constexpr std::string_view kFormDataKey = "Content-Disposition: form-data; name=";
// What follows kFormDataKey in the header line of the file part: the client's path comes next.
inline constexpr std::string_view kFileTail = "\"FName\"; filename=";

// The bytes after the first occurrence of kFormDataKey + tail, compared exactly, up to the first CR
// LF after it: for a text field whose tail ends with its empty line, the first line of its value.
// Empty when there is no such occurrence or no CR LF follows.
std::string_view ReadMultipartField(std::string_view body, std::string_view tail, const ReleasePart& release = {});

// The file part's data and everything after it to the end of the body: the data begins after the
// empty line that ends the header block of the file part, whatever headers (a Content-Type line in
// any letter case, or others) the block holds. Empty when the body has no file part or its header
// block does not end.
std::string_view FindFilePart(std::string_view body, const ReleasePart& release = {});

// The boundary parameter of a Content-Type header, its name in any letter case, its value quoted or
// not; empty when the header declares none.
std::string_view DeclaredBoundary(std::string_view contentType);

// The file's data without the CR LF and delimiter that end its part. With a declared boundary, the
// data ends before the first CR LF "--" boundary, as the body cannot hold it elsewhere; without one
// (an empty declaredBoundary), only a closing delimiter line of the shape that old browsers sent
// ("--\r\n" at the end, after CR LF, 29 hyphens and 1 to 16 hexadecimal digits of a non-negative
// 64-bit number) is cut off. Data without such an end is returned unchanged.
std::string_view TrimClosingBoundary(std::string_view data, std::string_view declaredBoundary,
                                     const ReleasePart& release = {});

}  // namespace cubbet
