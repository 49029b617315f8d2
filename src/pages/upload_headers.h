#pragma once
// The headers of the resumable upload protocol that carry the client's input: the byte counts
// (Upload-Length, Upload-Offset) and Upload-Metadata, a comma-separated list of "key value" pairs,
// each value base64 as the clients send it (possibly empty, or no value at all).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace cubbet {

// The protocol's one version, which every request names in Tus-Resumable and every answer names.
inline constexpr std::string_view kResumableVersion = "1.0.0";

// A count of bytes: decimal digits only (no sign, no blanks), at most 18 of them, so that any two
// added stay within 64 bits. nullopt for anything else.
std::optional<std::int64_t> ReadByteCount(std::string_view text);

// The pairs of an Upload-Metadata header, values decoded. nullopt when the header is malformed: an
// empty item, a key that is empty or holds a byte outside the printable ASCII, a key named twice, a
// value that is not padded base64, or more than one blank between key and value.
std::optional<std::map<std::string, std::string>> ReadUploadMetadata(std::string_view header);

// The bytes of padded base64 (RFC 4648, the standard alphabet); nullopt for anything else, including
// bits left over in the last character.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace cubbet
