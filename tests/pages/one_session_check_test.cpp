// A request checks its session once, however many pages it builds: at access level 1 a client
// from another network costs one reverse lookup per request, and a lookup that answered otherwise
// the second time cannot turn the page of an accepted session into a visitor's.
#include <gtest/gtest.h>

#include <string>

#include "pages/cancel_cubbet_page.h"
#include "pages/content_display_page.h"
#include "pages/contents_list_page.h"
#include "pages/cubbet_settings_page.h"
#include "pages/cubbet_with_contents.h"
#include "pages/delete_content_page.h"
#include "pages/download_page.h"
#include "pages/logon_page.h"
#include "pages/object_data_page.h"
#include "pages/plaza_page.h"
#include "pages/put_text_page.h"
#include "router/action_table.h"
#include "session/host_name_cache.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

// Another network than the one the sessions were opened from, in the same domain.
constexpr const char* kOtherNetworkAddress = "198.51.100.7";

class OneSessionCheck : public testing::CubbetWithContents {
 protected:
  OneSessionCheck() {
    system().store.config.Update([](TConfig& c) { c.UserSecurity = 1; });
    Store("", "text");                      // 1
    Store("picture.png", "not a picture");  // 2
  }

  Request FromOtherNetwork(Request request) const {
    request.RemoteAddr = kOtherNetworkAddress;
    return request;
  }
};

TEST_F(OneSessionCheck, EachHandlerLooksTheClientUpOnceAndAnswersItsPage) {
  const std::string owner = Session(kOwner);
  const std::string s = "Session=" + owner;
  const struct {
    const char* what;
    PageFunction handler;
    Request request;
  } cases[] = {
      {"contents list", ContentsHandler, site.Post("/Contents", s + "&CubbetNo=4")},
      {"text stored, then the list", PutTextHandler, site.Post("/PutText", s + "&CubbetNo=4&Message=abc")},
      {"download of a content not listed, then the list", DownloadHandler,
       site.Get("/Download", s + "&CubbetNo=4&Content=99")},
      {"display window", GetContentHandler, site.Post("/GetContent", s + "&CubbetNo=4&Content=1")},
      {"embedded file", ObjectDataHandler, site.Get("/ObjectData", s + "&CubbetNo=4&Content=2&FileName=picture.png")},
      {"settings form", SettingHandler, site.Post("/Setting", s + "&CubbetNo=4")},
      {"settings stored", CubbetCfgHandler,
       site.Post("/CubbetCfg", s + "&CubbetNo=4&CubbetName=Box&OwnerPW=%01&EMail=owner%40example.jp")},
      {"logon to its own cubbet, then the list", LogonHandler,
       site.Post("/Logon", "Mode=2&" + s + "&CubbetNo=4&CubbetPW=")},
      {"deletion, then the list", DeleteContHandler, site.Post("/DeleteCont", s + "&CubbetNo=4&1=ON")},
      {"plaza", PlazaHandler, site.Post("/Plaza", s)},
      // Last: the cubbet is given up.
      {"cancel, then the plaza", CancelHandler, site.Post("/Cancel", s + "&CubbetNo=4")},
  };
  for (const auto& c : cases) {
    // The host found for the address in the case before is no longer kept, so each handler's check
    // reaches the resolver.
    site.steadyNow->store(site.steadyNow->load() + HostNameCache::kAge);
    const int before = *site.reverseLookups;
    const Response response = site.Run(c.handler, FromOtherNetwork(c.request));
    EXPECT_EQ(*site.reverseLookups - before, 1) << c.what;
    EXPECT_TRUE(response.FileBody || !response.Content.empty()) << c.what;
    EXPECT_NE(response.Content, site.CannotAccess()) << c.what;
    EXPECT_TRUE(FindSession(system().session, owner)) << c.what;
  }
}

}  // namespace
}  // namespace cubbet
