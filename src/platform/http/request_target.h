#pragma once
// The request target exactly as the client sent it, split at the first "?". Nothing is decoded here:
// the path is decoded where its meaning is known, and the query reaches the module raw.
#include <string_view>

namespace cubbet {

struct RequestTarget {
  std::string_view path;
  std::string_view query;
};

constexpr RequestTarget SplitRequestTarget(std::string_view rawTarget) {
  const std::size_t mark = rawTarget.find('?');
  if (mark == std::string_view::npos) return {rawTarget, {}};
  return {rawTarget.substr(0, mark), rawTarget.substr(mark + 1)};
}

}  // namespace cubbet
