/*
 * Splits encoded text at "&" and "=" first and percent-decodes each name and value afterwards, so
 * an escaped separator stays data. Counting and parsing share one splitter and therefore agree on
 * what a field is. Pairs keep their order of arrival, duplicates included, and lookups scan them
 * linearly.
 */
#include "platform/http/form_fields.h"

#include <algorithm>
#include <optional>

#include "platform/ascii_case.h"

namespace cubbet {
namespace {

std::optional<int> HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

Fields::const_iterator FindField(const Fields& fields, std::string_view name) {
  return std::find_if(fields.begin(), fields.end(),
                      [name](const auto& field) { return EqualsNoCase(field.first, name); });
}

// Calls visit with every non-empty piece between the "&" separators: one piece is one field.
template <class Visit>
void ForEachPiece(std::string_view encoded, Visit visit) {
  while (!encoded.empty()) {
    const std::size_t end = encoded.find('&');
    const std::string_view piece = encoded.substr(0, end);
    // Without a further "&" the rest becomes empty, which ends the loop. "a&&b" yields "a" and
    // "b".
    encoded = end == std::string_view::npos ? std::string_view() : encoded.substr(end + 1);
    if (!piece.empty()) visit(piece);
  }
}

}  // namespace

std::string PercentDecode(std::string_view text, bool plusIsBlank) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must lie inside the text, so a trailing "%4" is copied literally.
    if (c == '%' && i + 2 < text.size()) {
      const auto high = HexDigitValue(text[i + 1]);
      const auto low = HexDigitValue(text[i + 2]);
      if (high && low) {
        decoded += static_cast<char>(*high * 16 + *low);
        // Skips the two digits; the loop's own step passes the "%". "%4a" gives 4 * 16 + 10 = 74,
        // "J".
        i += 2;
        continue;
      }
    }
    // After a malformed escape only the "%" is copied and scanning resumes at the next character:
    // "%%41" becomes "%A".
    decoded += (plusIsBlank && c == '+') ? ' ' : c;
  }
  return decoded;
}

FormFields FormFields::Parse(std::string_view encoded) {
  FormFields fields;
  fields.fields_.reserve(Count(encoded));
  ForEachPiece(encoded, [&fields](std::string_view piece) {
    // Only the first "=" separates, so "a=b=c" is "a" with "b=c"; a piece without one is a name
    // with an empty value.
    const std::size_t equals = piece.find('=');
    const std::string_view name = piece.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
    fields.fields_.emplace_back(PercentDecode(name, true), PercentDecode(value, true));
  });
  return fields;
}

std::size_t FormFields::Count(std::string_view encoded) {
  std::size_t count = 0;
  ForEachPiece(encoded, [&count](std::string_view) { ++count; });
  return count;
}

std::string FormFields::Value(std::string_view name) const {
  const auto field = FindField(fields_, name);
  // A field sent empty looks the same as an absent one here; Contains tells them apart.
  return field == fields_.end() ? std::string() : field->second;
}

bool FormFields::Contains(std::string_view name) const { return FindField(fields_, name) != fields_.end(); }

}  // namespace cubbet
