#pragma once
// The module's actions: matched in table order by path (without regard to case) and method; the
// default action takes every request that no other item takes.
#include <span>
#include <string>
#include <string_view>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;

enum class MethodType { Any, Get, Post };

// Whether a POST that a page of another site sent may run the action. One that changes what the
// site keeps (settings, cubbets, contents, logs, the administrator's session, the running server) is
// refused, since the session number it carries is its only guard; one that shows a page, or opens a
// fresh BBS session, is served, as a link of another site reaches it too. A PATCH or DELETE is refused
// alike; a GET, HEAD or OPTIONS changes nothing and is never refused.
enum class CrossSitePost { Served, Refused };

// Which request line an action writes, in normal and in verbose mode.
enum class RequestLineForm {
  None,
  Entry,             // the entry actions, after the start-up
  StandardWithHost,  // the entry actions in verbose mode
  Standard,
  Short,
  Upload,
  Resumable,  // the resumable upload: its creation and termination; its completion the page writes
  Default,
};

// Whether an action takes its path alone, or also the paths below it ("/Upload/ID").
enum class PathMatch { Exact, WithItems };

// A page gets the client's host name when its action is an entry action, else an empty text.
using PageFunction = void (*)(CubbetSystem& system, const Request& request, Response& response,
                              const std::string& host);

struct ActionItem {
  int number;
  const char* name;
  const char* pathInfo;
  MethodType method;
  CrossSitePost crossSitePost;
  RequestLineForm normalLine;
  RequestLineForm verboseLine;
  PageFunction page;
  PathMatch pathMatch = PathMatch::Exact;

  bool IsEntry() const { return normalLine == RequestLineForm::Entry; }
  bool IsConfig() const { return number == 1; }
};

std::span<const ActionItem> ActionTable();
const ActionItem& DefaultAction();
// The first item that takes the request, else the default action.
const ActionItem& FindAction(std::string_view method, std::string_view pathInfo);

}  // namespace cubbet
