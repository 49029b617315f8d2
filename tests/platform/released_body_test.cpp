// Giving back the memory of parts of a request body never changes what the body reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <string_view>

#include "platform/http/body_spool.h"
#include "platform/http/request.h"
#include "support/temp_directory.h"

namespace cubbet {
namespace {

TEST(ReleaseContent, ASpooledOrHeldBodyReadsTheSameWhateverPartIsReleased) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::string bytes(64 * page + 123, 0);
  std::minstd_rand random(7);
  for (char& byte : bytes) byte = static_cast<char>(random() >> 8);

  const testing::TempDirectory folder;
  PrepareSpoolFolder(folder.path());
  BodySpool spool(folder.path(), 0);
  spool.Append(bytes);
  Request spooled;
  std::move(spool).MoveInto(spooled);
  Request held;
  held.SetContent(bytes);

  const struct {
    const char* what;
    std::size_t offset;
    std::size_t length;
  } parts[] = {
      {"the whole body", 0, bytes.size()},
      {"whole pages", page, 2 * page},
      {"parts of pages at both ends", page / 2, 5 * page},
      {"within one page", 10, 20},
      {"the end, in the last page", bytes.size() - 100, 100},
      {"nothing", 3 * page, 0},
  };
  for (const Request* request : {&spooled, &held}) {
    const std::string_view body = request->ContentView();
    for (const auto& part : parts) {
      request->ReleaseContent(body.substr(part.offset, part.length));
      EXPECT_TRUE(body == bytes) << part.what << (request == &spooled ? ", spooled" : ", held");
    }
  }
  // A spooled body leaves bytes that are not its own alone, even when it is handed them.
  const std::string other = bytes;
  spooled.ReleaseContent(other);
  EXPECT_TRUE(other == bytes);
}

}  // namespace
}  // namespace cubbet
