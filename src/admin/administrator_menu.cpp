/*
 * Builds the closing part of an administrator page from the binding read at admission, so the
 * cubbet line, the added buttons and the action menu agree on one number.
 */
#include "admin/administrator_menu.h"

#include "admin/administrator_session.h"

namespace cubbet {

std::string AdministratorMenu(const AdministratorSession& administrator, MenuButtons buttons) {
  const int current = administrator.binding.CurrentCubbet;
  std::string menu;
  if (current > 0) {
    menu += CurrentCubbetLine(current);
    buttons |= MenuButton::Setting | MenuButton::Contents | MenuButton::Cancel;
  }
  return menu + ActionMenu(administrator.SessionText(), current, buttons);
}

}  // namespace cubbet
