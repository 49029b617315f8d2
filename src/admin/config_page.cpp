#include "admin/config_page.h"

#include <cstdint>
#include <memory>
#include <string_view>

#include "admin/settings_page.h"
#include "chrome/cannot_access_page.h"
#include "chrome/page_chrome.h"
#include "chrome/page_frame.h"
#include "common/codecs.h"
#include "log/system_log.h"
#include "platform/cp932.h"
#include "session/session_entry.h"
#include "session/session_table.h"
#include "startup/directory_discovery.h"
#include "startup/first_sign_in.h"
#include "store/settings_file.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

using namespace literals;

constexpr std::string_view kTitleElement = "<TITLE>CGI Cubbet Configuration</TITLE>";

// An empty administrator password (none registered yet) matches nothing.
bool IsSysopPassword(const TConfig& config, const std::string& password) {
  return !password.empty() && password == config.SysopPassword;
}

// Registers password as the first administrator password, unless another request registered one
// first or the request may not register one. True when this request did.
bool RegisterFirstPassword(CubbetSystem& system, const Request& request, const std::string& password) {
  return system.store.config.Update([&](TConfig& config) {
    if (!config.SysopPassword.empty() || !MayRegisterFirstPassword(request)) return false;
    config.SysopPassword = password;
    return true;
  });
}

// The sign-in of a request without a valid session: the password decides.
class SignIn {
 public:
  SignIn(CubbetSystem& system, const Request& request, const std::string& host, std::string& body)
      : system_(system), request_(request), host_(host), body_(body) {}

  void Run(const std::string& password) {
    if (IsSysopPassword(*system_.store.config.Get(), password)) return Replace();
    if (!password.empty() && RegisterFirstPassword(system_, request_, password)) return Register();
    const auto config = system_.store.config.Get();
    // Another request may have registered a password between the two looks.
    if (IsSysopPassword(*config, password)) return Replace();
    if (config->SysopPassword.empty()) return Refuse("システム管理者パスワードの登録が必要です"_sj, "\r\n");
    Refuse("システム管理者パスワードが間違っています"_sj, "");
  }

 private:
  // The administrator session that was there, if any, is replaced, and the page says from where.
  void Replace() {
    const SessionRef before = SessionAt(system_.session, 0);
    if (before && before.entry->SessionId > 0) {
      body_ += "<H3>すでにログオンしている <FONT COLOR=green>"_sj + before.entry->ClientAddr +
               "</FONT> と交代します</H3>"_sj;
    }
    body_ += OpenAdministratorSession(system_, request_, host_);
  }

  // The password holds in memory even when it cannot be saved.
  void Register() {
    SaveSettings(system_.store);
    const std::string message = "システム管理者パスワードを登録しました"_sj;
    system_.log.Write("### " + message);
    body_ += "<H3>" + message + "</H3>\r\n";
    body_ += OpenAdministratorSession(system_, request_, host_);
  }

  void Refuse(const std::string& message, std::string_view lineEnd) {
    system_.log.Write("### " + message);
    body_ += "<H3>" + message + "</H3>";
    body_ += lineEnd;
  }

  CubbetSystem& system_;
  const Request& request_;
  const std::string& host_;
  std::string& body_;
};

}  // namespace

std::string OpenAdministratorSession(CubbetSystem& system, const Request& request, const std::string& host) {
  const std::int32_t sessionId = SignInAdministrator(system.session, request, host);
  return "\r\n" + SettingsPage(system, sessionId, 0);
}

void ConfigHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host) {
  const FormFields& fields = request.ContentFields;
  std::string body = PageBanner(system.store);
  std::string password = PasswordInMemory(fields.Value("password"), system.deployment().maskKey);
  if (password.empty()) password = system.pendingPassword.Take();

  const std::string sessionText = fields.Value("Session");
  const SessionRef session = CheckSession(system.session, sessionText, request);
  if (session) {
    const SessionBinding binding = session.entry->Binding.load();
    if (binding.AccessKind != kAdministrator) {
      response.Content = CannotAccessPage(system.store);
      return;
    }
    body += SettingsPage(system, session.entry->SessionId, binding.CurrentCubbet);
  } else if (SessionLookupsSuspended(system.session, sessionText, request)) {
    // The same answer for a hit and a miss while the client's look-ups are suspended.
    response.Content = CannotAccessPage(system.store);
    return;
  } else if (system.store.config.Get()->SysopPassword.empty() && !MayRegisterFirstPassword(request)) {
    system.log.Write("*** First Sign-in Refused : " + request.RemoteAddr);
    response.Content = AdministratorEntryPointer();
    return;
  } else {
    SignIn(system, request, host, body).Run(password);
  }
  response.Content = PageFrame(system.store, kTitleElement, "", body + "\r\n");
}

}  // namespace cubbet
