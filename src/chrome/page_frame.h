#pragma once
// The frame of every full page: head with its title element and optional script, the body tag of
// the page parameters, the body, and the closing tags.
#include <string>
#include <string_view>

namespace cubbet {

struct StoreState;

// titleElement is the whole "<TITLE>…</TITLE>\r\n"; script is empty on pages without a head script.
std::string PageFrame(const StoreState& store, std::string_view titleElement, std::string_view script,
                      std::string_view body);

// The same frame around a body written in place: BeginPageFrame appends the head and the body tag to
// page, the caller appends the body, and EndPageFrame closes the page.
void BeginPageFrame(std::string& page, const StoreState& store, std::string_view titleElement, std::string_view script);
void EndPageFrame(std::string& page);

}  // namespace cubbet
