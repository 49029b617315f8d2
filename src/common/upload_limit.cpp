#include "common/upload_limit.h"

#include <algorithm>

#include "platform/cp932.h"

namespace cubbet {

using namespace literals;

std::string MegabytesText(std::int64_t bytes) {
  const std::int64_t counted = std::max<std::int64_t>(bytes, 0);
  const std::int64_t tenth = counted % kBytesPerMegabyte * 10 / kBytesPerMegabyte;
  std::string text = std::to_string(counted / kBytesPerMegabyte);
  if (tenth != 0) text += "." + std::to_string(tenth);
  return text;
}

bool ExceedsUploadLimit(std::int32_t maxSizeMegabytes, std::int64_t maxUpload) {
  return maxSizeMegabytes > 0 && std::int64_t{maxSizeMegabytes} * kBytesPerMegabyte > maxUpload;
}

std::int64_t LargestUpload(std::int32_t maxSizeMegabytes, std::int64_t maxUpload) {
  if (maxSizeMegabytes <= 0) return maxUpload;
  return std::min(std::int64_t{maxSizeMegabytes} * kBytesPerMegabyte, maxUpload);
}

std::string MaxSizeRefusedLine(std::int64_t maxUpload) {
  return "<H4><FONT color=blue>最大コンテンツサイズの変更はできませんでした（サーバーが受け取れるのは "_sj +
         MegabytesText(maxUpload) + " MBytes まで）</FONT></H4>\r\n"_sj;
}

}  // namespace cubbet
