#pragma once
// The multipart/form-data body of the send-file form as a browser sends it: the text fields
// Session, CubbetNo, Title, Name and EMail, then the file part FName. Tests change any piece to send
// what another client, or a hostile one, would.
#include <string>

namespace cubbet::testing {

struct UploadForm {
  std::string boundary = "----WebKitFormBoundaryq8TMbYmTcLuZ5HX3";
  std::string session;
  std::string cubbetNo = "4";
  std::string title;
  std::string name;
  std::string email;
  std::string clientPath = "memo.txt";  // sent between double quotes
  // The header lines of the file part after its Content-Disposition line, each with its CR LF.
  std::string fileHeaders = "Content-Type: application/octet-stream\r\n";
  std::string data;

  std::string ContentType() const { return "multipart/form-data; boundary=" + boundary; }
  std::string Body() const;
};

}  // namespace cubbet::testing
