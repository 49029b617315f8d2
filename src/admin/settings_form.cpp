#include "admin/settings_form.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>

#include "common/codecs.h"
#include "common/html_filters.h"
#include "common/number_field.h"
#include "common/stored_text.h"
#include "common/upload_limit.h"
#include "session/session_table.h"
#include "store/cubbet_table.h"

namespace cubbet {
namespace {

// The MAXLENGTH of the text fields, in characters.
constexpr std::size_t kTextLength = 100;
// Radio buttons have no MAXLENGTH; any whole number of 32 bits is read.
constexpr std::size_t kRadioLength = 11;
constexpr int kMissing = -1;

int Number(const FormFields& fields, std::string_view name, std::size_t maxLength, int byDefault = kMissing) {
  return NumberFieldOr(fields, name, maxLength, byDefault);
}

void ApplyPositive(const FormFields& fields, std::string_view name, std::size_t maxLength, std::int32_t& setting) {
  const int n = Number(fields, name, maxLength);
  if (n >= 1) setting = n;
}

// A missing or unreadable level counts as 3; the low 8 bits are kept, and a level above 2 is 2.
std::uint8_t Level(const FormFields& fields, std::string_view name) {
  return std::min<std::uint8_t>(static_cast<std::uint8_t>(Number(fields, name, 1, 3) & 0xFF), 2);
}

// True when it changed the interval.
bool ApplyInterval(const FormFields& fields, std::string_view name, std::int32_t& interval) {
  const int n = Number(fields, name, 10);
  if (n < 0 || n == interval) return false;
  interval = n;
  return true;
}

// A field that still holds the mask (characters of code 1) leaves the password as it is; any other
// value, the empty one included, becomes the password.
void ApplyPassword(const FormFields& fields, std::uint8_t maskKey, std::string& password) {
  const std::string posted = fields.Value("SysPassword");
  if (posted.find('\x01') == std::string::npos) password = PasswordInMemory(posted, maskKey);
}

}  // namespace

SettingsFormChange ApplySettingsForm(const FormFields& fields, std::uint8_t maskKey, std::int64_t maxUpload,
                                     TConfig& config) {
  SettingsFormChange change;
  config.CubbetName = StoredText(fields.Value("CubbetName"), kTextLength);
  ApplyPassword(fields, maskKey, config.SysopPassword);
  std::string mail = fields.Value("SysMail");
  NormalizeMailLink(mail);  // only the prefix matters here, not whether the address looks valid
  config.SysopEMail = StoredText(mail, kTextLength);

  switch (Number(fields, "Status", kRadioLength, 0)) {
    case 0:
      change.closed = config.Status;
      config.Status = false;
      break;
    case 1:
      config.Status = true;
      break;
    default:
      break;
  }
  // A cubbet number in use is never cut off.
  const int maxCubbet = Number(fields, "MaxCubbet", 3);
  if (maxCubbet >= 1 && maxCubbet <= kHighestCubbetNumber) config.MaxCubbet = std::max(maxCubbet, config.HighestCubbet);
  const int maxSession = Number(fields, "MaxSession", 3);
  if (maxSession >= 1 && maxSession <= kSessionSlots) config.MaxSession = maxSession;
  ApplyPositive(fields, "MaxDays", 3, config.MaxDays);
  ApplyPositive(fields, "MaxFiles", 5, config.MaxFiles);
  const std::int32_t maxSize = config.MaxSize;
  ApplyPositive(fields, "MaxSize", 5, config.MaxSize);
  if (ExceedsUploadLimit(config.MaxSize, maxUpload)) {
    config.MaxSize = maxSize;
    change.maxSizeKept = true;
  }
  config.UserSecurity = Level(fields, "UsrSecLevel");
  config.ConfigSecurity = Level(fields, "CfgSecLevel");
  const int htmlTag = Number(fields, "HtmlTag", kRadioLength);
  if (htmlTag >= 0) config.HtmlTag = static_cast<std::uint8_t>(htmlTag <= 2 ? htmlTag : 0);
  // Seconds whose milliseconds do not fit the 32 bits of TimeOut would wrap to a shorter time.
  const int timeOut = Number(fields, "TimeOut", 10);
  if (timeOut >= 1 && static_cast<std::uint32_t>(timeOut) <= std::numeric_limits<std::uint32_t>::max() / 1000) {
    config.TimeOut = static_cast<std::uint32_t>(timeOut) * 1000;
  }
  change.timingChanged = ApplyInterval(fields, "TimerInt", config.TimerInterval);
  change.timingChanged = ApplyInterval(fields, "SleepInt", config.SleepInterval) || change.timingChanged;
  return change;
}

}  // namespace cubbet
