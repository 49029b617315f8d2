/*
 * Assembles the multipart body piece by piece from the fields as they stand, without escaping, so
 * a test can put quotes or line breaks into them.
 */
#include "support/upload_form.h"

namespace cubbet::testing {

std::string UploadForm::Body() const {
  const std::string delimiter = "--" + boundary + "\r\n";
  std::string body;
  for (const auto& [field, value] : {std::pair<const char*, const std::string&>{"Session", session},
                                     {"CubbetNo", cubbetNo},
                                     {"Title", title},
                                     {"Name", name},
                                     {"EMail", email}}) {
    body += delimiter + "Content-Disposition: form-data; name=\"" + field + "\"\r\n\r\n" + value + "\r\n";
  }
  // fileHeaders ends its own last line, so the CR LF after it makes the blank line before the
  // data. The CR LF after the data belongs to the closing delimiter.
  body += delimiter + "Content-Disposition: form-data; name=\"FName\"; filename=\"" + clientPath + "\"\r\n" +
          fileHeaders + "\r\n" + data + "\r\n--" + boundary + "--\r\n";
  return body;
}

}  // namespace cubbet::testing
