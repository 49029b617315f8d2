#pragma once
// The rights check of the administrator pages: only a session of AccessKind 0 may use them.
#include <string>
#include <string_view>

#include "platform/http/response.h"
#include "session/session_entry.h"
#include "session/session_table.h"

namespace cubbet {

class CubbetSystem;
struct Request;

// An administrator's session with its binding as the check read it, once: the page is built for
// that binding even when a logon rebinds the session meanwhile.
struct AdministratorSession {
  SessionRef session;
  SessionBinding binding{};

  explicit operator bool() const { return static_cast<bool>(session); }
  // The SessionId in decimal, as the pages carry it.
  std::string SessionText() const { return std::to_string(session.entry->SessionId); }
};

// The first step of every administrator page. The session that text names, when CheckSession
// accepts it and it is an administrator's, with its LastTick stamped; otherwise an empty one, and
// the response is the Cannot Access page.
AdministratorSession AdmitAdministrator(CubbetSystem& system, std::string_view text, const Request& request,
                                        Response& response);

}  // namespace cubbet
