#pragma once
// The framed bar above and below the contents in the display window: steps to the next newer and
// older content and to the runs of contents either way, and the buttons of the window itself.
#include <string>
#include <string_view>

namespace cubbet {

// Which ways the bar leaves out, as a set of bits. Prev leads to newer contents, Next to older ones.
using NavigationFlags = unsigned;
inline constexpr NavigationFlags kNoOlderContent = 1;  // the Next buttons are left out
inline constexpr NavigationFlags kNoNewerContent = 2;  // the Prev buttons are left out

// The bar for content c of cubbet n. sessionText stands in a script as it is: the caller's session
// check has accepted it, so it holds digits only.
std::string NavigationBar(NavigationFlags flags, int cubbetNumber, int contentNumber, std::string_view sessionText);

}  // namespace cubbet
