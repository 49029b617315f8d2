#pragma once
// What a browser posts when the first form of a page is submitted.
#include <string>
#include <utility>
#include <vector>

namespace cubbet::testing {

// The hidden and text inputs of the first form of page, in their order, urlencoded, each VALUE with
// its character references resolved as a browser resolves them; changes give other values to the
// inputs they name.
std::string PostedForm(const std::string& page, const std::vector<std::pair<std::string, std::string>>& changes = {});

}  // namespace cubbet::testing
