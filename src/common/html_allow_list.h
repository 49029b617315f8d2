#pragma once
// The allow-list of the tag policy that forbids active content (FilterHtmlTags under HtmlTag 2): the
// formatting tags that a message body keeps, the attributes they keep, and the schemes that a link
// or a picture may name. Names are compared without regard to ASCII case.
#include <array>
#include <string_view>

namespace cubbet {

inline constexpr auto kFormattingTags = std::to_array<std::string_view>(
    {"a",     "abbr", "address", "b",      "big", "blink", "blockquote", "br",    "caption", "center", "cite",
     "code",  "dd",   "del",     "dfn",    "div", "dl",    "dt",         "em",    "font",    "h1",     "h2",
     "h3",    "h4",   "h5",      "h6",     "hr",  "i",     "img",        "ins",   "kbd",     "li",     "marquee",
     "nobr",  "ol",   "p",       "pre",    "q",   "rb",    "rp",         "rt",    "ruby",    "s",      "samp",
     "small", "span", "strike",  "strong", "sub", "sup",   "table",      "tbody", "td",      "tfoot",  "th",
     "thead", "tr",   "tt",      "u",      "ul",  "var",   "wbr"});

// Attributes that cannot run script whatever their value.
inline constexpr auto kPlainAttributes = std::to_array<std::string_view>(
    {"align", "alt",     "behavior", "bgcolor", "border",       "bordercolor", "cellpadding", "cellspacing",
     "clear", "color",   "colour",   "colspan", "direction",    "face",        "height",      "hspace",
     "loop",  "noshade", "nowrap",   "rowspan", "scrollamount", "scrolldelay", "size",        "start",
     "title", "type",    "valign",   "vspace",  "width"});

// Attributes whose value is an address the browser follows or loads; they are kept only when it names
// one of kHarmlessSchemes or none.
inline constexpr auto kLinkAttributes = std::to_array<std::string_view>({"href", "src"});

inline constexpr auto kHarmlessSchemes = std::to_array<std::string_view>({"http", "https", "mailto"});

}  // namespace cubbet
