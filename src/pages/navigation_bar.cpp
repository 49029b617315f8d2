#include "pages/navigation_bar.h"

#include "chrome/page_chrome.h"
#include "common/append.h"
#include "common/hidden_fields.h"
#include "platform/cp932.h"

namespace cubbet {
namespace {

using namespace literals;

// One step: a form that posts the content it starts from and the direction to the action.
struct Step {
  std::string_view action;
  std::string_view direction;
  std::string label;
  std::string statusText;
};

void AppendStepForm(std::string& out, const Step& step, int cubbetNumber, int contentNumber,
                    std::string_view sessionText) {
  Append(out, "<FORM METHOD=\"POST\" ACTION=\"./", step.action, "\">\r\n");
  AppendHiddenField(out, "Session", sessionText);
  AppendHiddenField(out, "CubbetNo", std::to_string(cubbetNumber));
  AppendHiddenField(out, "Content", std::to_string(contentNumber));
  AppendHiddenField(out, "To", step.direction);
  AppendButtonCell(out, step.label, step.statusText);
  out += "</FORM>\r\n";
}

}  // namespace

std::string NavigationBar(NavigationFlags flags, int cubbetNumber, int contentNumber, std::string_view sessionText) {
  static const Step previous{"GetContent", "Prev", "■≪One≪"_sj, "ひとつ前のコンテンツ"_sj};
  static const Step allPrevious{"AllContent", "Prev", "■≪All≪"_sj, "前のすべてのコンテンツ"_sj};
  static const Step allNext{"AllContent", "Next", "≫All≫■"_sj, "後のすべてのコンテンツ"_sj};
  static const Step next{"GetContent", "Next", "≫One≫■"_sj, "ひとつ後のコンテンツ"_sj};
  std::string cells;
  const auto step = [&](const Step& s) { AppendStepForm(cells, s, cubbetNumber, contentNumber, sessionText); };
  if (!(flags & kNoNewerContent)) {
    step(previous);
    step(allPrevious);
  }
  // The buttons that act on the windows themselves, without a form.
  AppendButtonCell(cells, "Ｐａｒｅｎｔ"_sj, "親ウィンドウへ"_sj,
                   {.type = ButtonType::Plain, .onClick = "opener.focus()"});
  AppendButtonCell(cells, "Ｃｌｏｓｅ"_sj, "このウィンドウを閉じる"_sj,
                   {.type = ButtonType::Plain, .onClick = "window.close()"});
  // The session ends in the window that the visitor works in, which then shows the logoff page.
  const std::string logoff = "opener.location.href='./Logoff?Session=" + std::string(sessionText) + "'";
  AppendButtonCell(cells, "Ｌｏｇｏｆｆ"_sj, "セッションの切断"_sj, {.type = ButtonType::Plain, .onClick = logoff});
  if (!(flags & kNoOlderContent)) {
    step(allNext);
    step(next);
  }
  return FramedButtonBar(cells, BarAlignment::Centered);
}

}  // namespace cubbet
