/*
 * Builds the urlencoded body that submitting the first form of a page would send, by searching the
 * page text rather than parsing HTML. The form is cut out, its INPUT tags are read one after the
 * other, and each VALUE is unescaped, replaced if a change names it, and percent-encoded. The
 * search relies on upper-case tags and attribute names and on double quotes around values.
 */
#include "admin/posted_form.h"

#include <stdexcept>
#include <string_view>

#include "common/url_encoding.h"

namespace cubbet::testing {
namespace {

// The character references that EscapeHtml writes; "&nbsp;" is U+00A0, which a Shift_JIS form sends
// as the one byte A0.
std::string Resolved(std::string text) {
  // "&amp;" has to stay last: "&amp;lt;" then ends as "&lt;", while an earlier turn would let it
  // go on to "<".
  const std::pair<std::string_view, std::string_view> references[] = {
      {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&#39;", "'"}, {"&nbsp;", "\xA0"}, {"&amp;", "&"}};
  for (const auto& [reference, character] : references) {
    for (std::size_t at = text.find(reference); at != std::string::npos; at = text.find(reference, at + 1)) {
      text.replace(at, reference.size(), character);
    }
  }
  return text;
}

// The value of a double-quoted attribute of tag; empty when it has none.
std::string Attribute(std::string_view tag, std::string_view name) {
  // The leading space keeps NAME from matching the tail of a longer attribute name.
  const std::string opening = " " + std::string(name) + "=\"";
  const std::size_t at = tag.find(opening);
  if (at == std::string_view::npos) return {};
  const std::size_t begin = at + opening.size();
  return std::string(tag.substr(begin, tag.find('"', begin) - begin));
}

}  // namespace

std::string PostedForm(const std::string& page, const std::vector<std::pair<std::string, std::string>>& changes) {
  const std::size_t begin = page.find("<FORM ");
  const std::size_t end = page.find("</FORM>", begin);
  if (begin == std::string::npos || end == std::string::npos) throw std::runtime_error("the page has no form");
  const std::string_view form = std::string_view(page).substr(begin, end - begin);
  std::string posted;
  for (std::size_t at = form.find("<INPUT "); at != std::string_view::npos; at = form.find("<INPUT ", at + 1)) {
    const std::string_view tag = form.substr(at, form.find('>', at) - at);
    const std::string type = Attribute(tag, "TYPE");
    if (type != "hidden" && type != "text") continue;
    const std::string name = Attribute(tag, "NAME");
    std::string value = Resolved(Attribute(tag, "VALUE"));
    // The last change that names the input wins; one that names no input is ignored.
    for (const auto& [changed, newValue] : changes) {
      if (changed == name) value = newValue;
    }
    posted += (posted.empty() ? "" : "&") + PercentEncode(name) + "=" + PercentEncode(value);
  }
  return posted;
}

}  // namespace cubbet::testing
