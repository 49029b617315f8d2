#pragma once
// The menu of a signed-in page: a framed row of buttons, each a small form of its own, with which a
// user moves between pages, and the Help button that is always there.
#include <cstdint>
#include <string>
#include <string_view>

namespace cubbet {

// The optional buttons of the menu. The menu shows them in its own fixed order, not in this one.
enum class MenuButton : std::uint8_t { Config, Setting, Contents, Plaza, Logoff, Cancel, SetHtml, SystemLog };

class MenuButtons {
 public:
  constexpr MenuButtons() = default;
  // Implicit, so that a single button passes where a set is asked for.
  constexpr MenuButtons(MenuButton button) : bits_(Bit(button)) {}

  constexpr bool Has(MenuButton button) const { return (bits_ & Bit(button)) != 0; }
  constexpr MenuButtons& operator|=(MenuButtons other) {
    bits_ = static_cast<std::uint8_t>(bits_ | other.bits_);
    return *this;
  }
  friend constexpr MenuButtons operator|(MenuButtons a, MenuButtons b) { return a |= b; }
  friend constexpr bool operator==(MenuButtons, MenuButtons) = default;

 private:
  static constexpr std::uint8_t Bit(MenuButton button) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(button));
  }

  std::uint8_t bits_ = 0;
};

constexpr MenuButtons operator|(MenuButton a, MenuButton b) { return MenuButtons(a) | b; }

// The menu for the page of a session (sessionText, its SessionId in decimal) about cubbet n.
// Cancel posts only after the user confirms giving up cubbet n.
std::string ActionMenu(std::string_view sessionText, int cubbetNumber, MenuButtons buttons);
void AppendActionMenu(std::string& out, std::string_view sessionText, int cubbetNumber, MenuButtons buttons);

// The line that stands just before the menu of a session bound to a cubbet.
std::string CurrentCubbetLine(int currentCubbet);

}  // namespace cubbet
