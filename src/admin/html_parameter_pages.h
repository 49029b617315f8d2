#pragma once
// The HTML parameter page: the administrator's form of the page colours and borders (SetHtml), and
// the update that stores them and shows the form again, already in the new look (UpdateHtml).
#include <string>

#include "platform/http/request.h"
#include "platform/http/response.h"

namespace cubbet {

class CubbetSystem;
struct AdministratorSession;

// The form with the stored texts, for the administrator's session.
std::string HtmlParametersPage(const CubbetSystem& system, const AdministratorSession& administrator);
// The SetHtml action: the form.
void SetHtmlHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);
// The UpdateHtml action: stores the posted texts, rebuilds the tags and shows the form again.
void UpdateHtmlHandler(CubbetSystem& system, const Request& request, Response& response, const std::string& host);

}  // namespace cubbet
