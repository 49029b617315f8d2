/*
 * Builds the header list, merging the page's policy and the frame directive into one value.
 */
#include "platform/http/answer_headers.h"

namespace cubbet {

std::vector<std::pair<std::string, std::string>> AnswerHeaders(std::string_view frameAncestors,
                                                               std::string_view pagePolicy) {
  std::string policy(pagePolicy);
  // Only a policy that exists needs the separator: "default-src 'self'" becomes "default-src
  // 'self'; frame-ancestors 'self'".
  if (!policy.empty()) policy += "; ";
  policy += "frame-ancestors ";
  policy += frameAncestors;
  return {{"X-Content-Type-Options", "nosniff"},
          {std::string(kContentSecurityPolicy), std::move(policy)},
          {"X-Frame-Options", "SAMEORIGIN"},
          {"Referrer-Policy", "same-origin"}};
}

}  // namespace cubbet
