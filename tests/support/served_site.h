#pragma once
// A site behind the embedded web server on a loopback port, reached as a browser would.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/http/http_server.h"
#include "support/http_client.h"
#include "support/test_system.h"

namespace cubbet::testing {

class ServedSite {
 public:
  // site_ files (settings, say) can be written before the first request opens the store. The server
  // takes uploads of up to the deployment's maxUpload.
  explicit ServedSite(Deployment deployment = {});
  ~ServedSite();

  HttpReply Get(const std::string& target);
  HttpReply Post(const std::string& target, const std::string& form);

  // The loopback port, for clients other than this one.
  std::uint16_t Port() const { return server_->Port(); }
  TestSystem& test() { return test_; }
  CubbetSystem& system() { return *test_.system; }

 private:
  TestSystem test_;
  std::unique_ptr<HttpServer> server_;
};

// The value of the first hidden Session field of a page; empty when it has none.
std::string SessionOf(const std::string& page);

}  // namespace cubbet::testing
