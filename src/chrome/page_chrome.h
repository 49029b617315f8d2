#pragma once
// The pieces that many pages share: the banner at the top of a page, the section heading, the
// Submit/Reset bar of a settings form, the button cell of every button bar and the masked value of
// a password field. Pure text builders: they read the current settings and page parameters and
// change nothing.
#include <string>
#include <string_view>

namespace cubbet {

struct StoreState;

// What the 80-pixel button of a button cell does: submit or reset its form, or only run its
// onClick script.
enum class ButtonType { Submit, Reset, Plain };
// How the cell spells the attribute of the label. The settings forms' Submit and Reset write it in
// lower case, every other button in capitals.
enum class LabelAttribute { Upper, Lower };

struct ButtonOptions {
  ButtonType type = ButtonType::Submit;
  std::string_view onClick = {};  // the script of a click; no onClick attribute when empty
  LabelAttribute labelAttribute = LabelAttribute::Upper;
};

// One table cell with a button of the given label; the status text shows in the browser's status
// bar while the pointer is over it. No text is escaped: callers pass fixed texts.
std::string ButtonCell(std::string_view label, std::string_view statusText, const ButtonOptions& options = {});
void AppendButtonCell(std::string& out, std::string_view label, std::string_view statusText,
                      const ButtonOptions& options = {});

// count characters of code 1 (empty for 0 or less): the VALUE of a password field in place of the
// stored password, so the browser shows as many dots and the password never reaches the page.
std::string PasswordMask(int count);

// The title table with the site name (only when one is set), the version and the administrator's
// mail link (only when one is set). The site name is the administrator's markup and stays as it is;
// the mail address is escaped for its attribute.
std::string PageBanner(const StoreState& store);
void AppendPageBanner(std::string& out, const StoreState& store);
// PageBanner showing the name of cubbet n, escaped, in place of the site name; the table is still
// drawn only when the site name is set. An empty slot or a number outside 1 to 100 shows no name.
std::string CubbetPageBanner(const StoreState& store, int cubbetNumber);

// A section heading in the colour and size of the Title group; the title is not escaped.
std::string PageTitle(const StoreState& store, std::string_view title);

// The framed Submit and Reset buttons that close a settings form, just before its "</FORM>".
const std::string& SubmitResetBar();
// The frame of such a bar around the given button cells; the navigation bar of the display window
// stands centred.
enum class BarAlignment { Left, Centered };
std::string FramedButtonBar(std::string_view cells, BarAlignment alignment = BarAlignment::Left);
// The Submit and the Reset button cells of such a bar.
const std::string& SubmitCell();
const std::string& ResetCell();

}  // namespace cubbet
