/*
 * Reads the soak's length in whole seconds, taking kShortSoak when the variable is unset or empty.
 */
#include "soak/soak_length.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace cubbet::testing {

std::chrono::seconds SoakLength() {
  const char* text = std::getenv("CUBBET_SOAK_SECONDS");
  if (text == nullptr || *text == '\0') return kShortSoak;
  std::size_t end = 0;
  long long seconds = 0;
  try {
    seconds = std::stoll(text, &end);
  } catch (const std::exception&) {
    end = 0;
  }
  // An end of 0 marks a failed conversion; "10s" stops at end 2, before the "s", and is refused.
  if (end == 0 || text[end] != '\0' || seconds < 1) {
    throw std::invalid_argument(std::string("CUBBET_SOAK_SECONDS is no positive whole number: ") + text);
  }
  return std::chrono::seconds(seconds);
}

}  // namespace cubbet::testing
