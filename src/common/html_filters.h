#pragma once
// Preparation of user text for generated HTML: escaping, the administrator's tag policy for the body
// of a text message, and the checks of home-page and mail addresses before they become links.
//
// Texts are CP932 byte strings. Characters are read from the start of the text: a lead byte followed
// by a trail byte (0x40-0x7E, 0x80-0xFC) is one double-byte character whose trail byte is never taken
// as a character of its own, even when it has the value of a letter, "@" or a backslash. A lead byte
// without a valid trail byte stands alone, as browsers decode it, so the byte after it ("<", a quote)
// keeps its meaning. All functions are pure and may be called from any thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace cubbet {

// The values of the HtmlTag setting.
inline constexpr std::uint8_t kAllTagsAllowed = 0;
inline constexpr std::uint8_t kNoTagAllowed = 1;
inline constexpr std::uint8_t kActiveContentForbidden = 2;

// Where an escaped text goes. Inside an attribute value a blank stays a blank: a browser reads
// "&nbsp;" there as U+00A0, which a Shift_JIS form cannot send back, so every resubmission of the
// value would change it.
enum class HtmlPlace { Text, AttributeValue };

// The five HTML-special characters as character references, and the space too in text outside tags;
// all other bytes unchanged.
std::string EscapeHtml(std::string_view text, HtmlPlace place = HtmlPlace::Text);
// EscapeHtml of text written at the end of out; what out holds already is left as it is.
void AppendEscapedHtml(std::string& out, std::string_view text, HtmlPlace place = HtmlPlace::Text);

// Applies the tag policy htmlTag to a message body. kAllTagsAllowed returns the text unchanged,
// kNoTagAllowed (and any value the setting does not define) returns EscapeHtml(text).
// kActiveContentForbidden first writes "&lt;" for the "<" of every <SCRIPT, </SCRIPT, <OBJECT, </OBJECT,
// <EMBED, </EMBED, <APPLET and </APPLET (any case, the name in capitals), then keeps only harmless
// formatting tags: every other "<" that is not followed by a blank becomes "&lt;" (a tag cut off
// before its ">" included), and a formatting tag is written anew with its name and only its harmless
// attributes, each value double-quoted with its character references resolved and written again,
// so that a browser reads exactly the value that was checked. href and src remain only when their
// value is an http, https or mailto address or has no scheme.
std::string FilterHtmlTags(std::string_view text, std::uint8_t htmlTag);

// Removes a leading "http://" (any case). True when what remains has a "." and no "/" before its
// first ".". The text stays shortened whatever the answer.
bool NormalizeHttpLink(std::string& text);

// Removes a leading "mailto:" (any case). True when what remains has an "@" after its first byte and
// at least six bytes after the "@". The text stays shortened whatever the answer.
bool NormalizeMailLink(std::string& text);

}  // namespace cubbet
