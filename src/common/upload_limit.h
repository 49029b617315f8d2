#pragma once
// The largest upload that the web server takes (its --max-body), as the pages state it and as the
// settings keep to it: a cubbet's MaxSize never promises more.
#include <cstdint>
#include <string>

namespace cubbet {

inline constexpr std::int64_t kBytesPerMegabyte = 1'048'576;

// Bytes as megabytes of 1,048,576 bytes, rounded down to a tenth so that the figure never says more
// than the bytes: "100", "1.5", "0".
std::string MegabytesText(std::int64_t bytes);

// A MaxSize of that many megabytes promises more than an upload of maxUpload bytes can carry; 0 (no
// limit of the cubbet's) promises nothing.
bool ExceedsUploadLimit(std::int32_t maxSizeMegabytes, std::int64_t maxUpload);

// The largest file a cubbet of that MaxSize takes in one upload: the lesser of the two limits.
std::int64_t LargestUpload(std::int32_t maxSizeMegabytes, std::int64_t maxUpload);

// The line of a settings page that kept MaxSize because the posted value was over the upload limit.
std::string MaxSizeRefusedLine(std::int64_t maxUpload);

}  // namespace cubbet
