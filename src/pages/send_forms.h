#pragma once
// The two forms with which a visitor adds a content to a cubbet: a text message and an uploaded file.
#include <string>

namespace cubbet {

class CubbetSystem;

// Posts Title, Name, EMail, URL and Message to the PutText action for cubbet n.
std::string SendTextForm(const CubbetSystem& system, int cubbetNumber, const std::string& sessionText);
// Uploads Title, Name, EMail and the file FName as multipart/form-data to the PutFile action.
std::string SendFileForm(const CubbetSystem& system, int cubbetNumber, const std::string& sessionText);

}  // namespace cubbet
