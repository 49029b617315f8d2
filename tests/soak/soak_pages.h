#pragma once
// What the soak's clients read of the site's pages: whether an answer is a whole page, which note
// it carries, the session it hands on and the contents it lists.
#include <string>
#include <vector>

namespace cubbet::testing {

// "<HTML><HEAD>" to "</BODY></HTML>\r\n": every page of the site, none cut short.
bool IsWholePage(const std::string& body);
bool Shows(const std::string& body, const std::string& text);

// The value of the first hidden Session field; empty when there is none or it is empty.
std::string PageSession(const std::string& body);

// One row of a contents list.
struct ListedContent {
  int number = 0;
  std::string title;
  std::string link;  // the file link's path info and query: "7.txt?Session=...&CubbetNo=3&Content=7"
};
// The rows of the contents list on the page, newest first; none when it lists nothing.
std::vector<ListedContent> ListedContents(const std::string& body);

// The notes of the pages that tell the clients what happened.
struct SoakNotes {
  std::string cannotAccess;
  std::string sessionsFull;
  std::string sessionEnded;
  std::string settingsForm;
  std::string notSetUp;
  std::string contentsList;
  std::string settingsStored;
  std::string textStored;
  std::string fileStored;
  std::string noContent;
  std::string noFile;
  std::string deleted;
  std::string givenUp;
  std::string loggedOff;
  std::string claimTaken;
  std::string settingsSaved;
  std::string coloursSaved;
};
const SoakNotes& Notes();

}  // namespace cubbet::testing
