#pragma once
// One client of the soak site: requests from its own loopback address, one connection each, as
// the pages' forms send them. A 503 (every handler running) is sent again after a pause, since its
// request never reached a handler; a request that gets no reply at all is a fault.
#include <cstdint>
#include <optional>
#include <string>

#include "soak/soak_tally.h"
#include "support/http_client.h"
#include "support/upload_form.h"

namespace cubbet::testing {

class SoakClient {
 public:
  SoakClient(std::uint16_t port, std::string address, SoakTally& tally)
      : port_(port), address_(std::move(address)), tally_(tally) {}

  const std::string& address() const { return address_; }

  // path is the module's path info with its query, "/Plaza" or "/5.txt?Session=..."; form is
  // urlencoded. Nothing when no reply came, which is tallied as a fault.
  std::optional<HttpReply> Get(const std::string& path);
  std::optional<HttpReply> Post(const std::string& path, const std::string& form);
  std::optional<HttpReply> Upload(const std::string& path, const UploadForm& form);

 private:
  std::optional<HttpReply> Exchange(const std::string& what, const std::string& requestText);

  const std::uint16_t port_;
  const std::string address_;
  SoakTally& tally_;
};

}  // namespace cubbet::testing
