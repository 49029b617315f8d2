// The HTML filters of user text, judged by how a browser reads what they write. EscapeHtml leaves no
// markup character of its own, and its references read back as the text; under HtmlTag 1 no "<" is
// left at all, under HtmlTag 0 the text is kept; under HtmlTag 2 every tag that a browser reads is
// one of the allow-list with only allowed attributes, no link names a scheme outside the allowed
// ones, no comment or unclosed tag swallows the page after the text, and filtering again changes
// nothing.
#include "common/html_filters.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/html_allow_list.h"
#include "support/html_as_browsers_read_it.h"
#include "support/property.h"

namespace cubbet::fuzz {
namespace {

// ---- Escaping ----

// The text that the references of an escaped text stand for; nothing when an "&" begins no
// reference of the escape table or a character that the table escapes stands bare.
std::optional<std::string> Unescaped(std::string_view escaped, HtmlPlace place) {
  constexpr std::array<std::pair<std::string_view, char>, 6> kReferences = {
      {{"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#39;", '\''}, {"&nbsp;", ' '}}};
  const std::string_view bare = place == HtmlPlace::Text ? "\"'<> " : "\"'<>";
  std::string text;
  while (!escaped.empty()) {
    if (bare.find(escaped.front()) != std::string_view::npos) return std::nullopt;
    if (escaped.front() != '&') {
      text += escaped.front();
      escaped.remove_prefix(1);
      continue;
    }
    const auto reference = std::find_if(kReferences.begin(), kReferences.end(),
                                        [escaped](const auto& entry) { return escaped.starts_with(entry.first); });
    if (reference == kReferences.end() || (place == HtmlPlace::AttributeValue && reference->second == ' ')) {
      return std::nullopt;
    }
    text += reference->second;
    escaped.remove_prefix(reference->first.size());
  }
  return text;
}

void CheckEscapeHtml(std::string_view text) {
  for (const HtmlPlace place : {HtmlPlace::Text, HtmlPlace::AttributeValue}) {
    Require(Unescaped(EscapeHtml(text, place), place) == text,
            "an escaped text holds no bare markup character and its references read back as the text");
  }
}

// ---- Active content forbidden ----

template <std::size_t n>
bool IsListed(std::u32string_view name, const std::array<std::string_view, n>& list) {
  return std::any_of(list.begin(), list.end(), [name](std::string_view entry) { return Widened(entry) == name; });
}

// Whatever the allow-list says, none of these may come through.
constexpr auto kActiveTags = std::to_array<std::string_view>(
    {"script", "style",     "iframe",   "frame",   "frameset", "object", "embed", "applet", "form",     "input",
     "button", "textarea",  "select",   "meta",    "link",     "base",   "svg",   "math",   "template", "title",
     "xmp",    "plaintext", "noscript", "noembed", "noframes", "html",   "head",  "body"});

void CheckAttribute(const BrowserAttribute& attribute) {
  const bool link = IsListed(attribute.name, kLinkAttributes);
  Require(link || IsListed(attribute.name, kPlainAttributes), "every attribute is one of the allow-list");
  Require(!attribute.name.starts_with(U"on") && attribute.name != U"style", "no attribute runs script or styles");
  if (!link) return;
  const std::u32string scheme = SchemeOf(attribute.value);
  Require(scheme.empty() || IsListed(scheme, kHarmlessSchemes), "a link names an allowed scheme or none");
}

void CheckActiveContentForbidden(std::string_view text) {
  const std::string filtered = FilterHtmlTags(text, kActiveContentForbidden);
  const BrowserReading reading = ReadAsBrowsersDo(filtered);
  Require(!reading.endsInsideMarkup, "no tag or comment runs on past the text");
  for (const BrowserToken& token : reading.tokens) {
    Require(token.kind != BrowserToken::Kind::Comment, "no comment or markup declaration");
    Require(IsListed(token.name, kFormattingTags), "every tag is one of the allow-list");
    Require(!IsListed(token.name, kActiveTags), "no tag of active content");
    for (const BrowserAttribute& attribute : token.attributes) CheckAttribute(attribute);
  }
  Require(FilterHtmlTags(filtered, kActiveContentForbidden) == filtered, "filtering a filtered text changes nothing");
}

}  // namespace
}  // namespace cubbet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cubbet;
  using namespace cubbet::fuzz;
  const std::string_view text = InputText(data, size);
  CheckEscapeHtml(text);
  Require(FilterHtmlTags(text, kAllTagsAllowed) == text, "HtmlTag 0 keeps the text");
  Require(FilterHtmlTags(text, kNoTagAllowed).find('<') == std::string::npos, "HtmlTag 1 leaves no \"<\"");
  for (const std::uint8_t htmlTag : {kNoTagAllowed, std::uint8_t{3}, std::uint8_t{255}}) {
    Require(FilterHtmlTags(text, htmlTag) == EscapeHtml(text), "HtmlTag 1, and a value it does not define, escape");
  }
  CheckActiveContentForbidden(text);
  return 0;
}
