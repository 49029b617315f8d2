#include "soak/content_payload.h"

#include <cstdint>
#include <string_view>

namespace cubbet::testing {
namespace {

// Up to a few kilobytes, so that sizes differ and the counters add up to something.
constexpr std::uint32_t kLongest = 4000;
constexpr std::string_view kLettersAndDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// FNV-1a.
std::uint32_t HashOf(const std::string& text) {
  std::uint32_t hash = 2166136261u;
  for (const char byte : text) hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
  return hash;
}

}  // namespace

std::string ContentPayload(const std::string& title) {
  const bool text = title.starts_with("t");
  std::uint32_t state = HashOf(title);
  std::string payload(1 + state % kLongest, '\0');
  for (char& byte : payload) {
    state = state * 1664525u + 1013904223u;
    const std::uint32_t high = state >> 24;
    byte = text ? kLettersAndDigits[high % kLettersAndDigits.size()] : static_cast<char>(high);
  }
  return payload;
}

}  // namespace cubbet::testing
