#pragma once
// The rules by which the fields of the settings form change the settings, the folders excepted.
#include <cstdint>

#include "platform/http/form_fields.h"
#include "store/settings_types.h"

namespace cubbet {

struct SettingsFormChange {
  bool closed = false;         // the service went from OPEN to CLOSE
  bool timingChanged = false;  // TimerInterval or SleepInterval changed
  bool maxSizeKept = false;    // the posted MaxSize promised more than one upload carries
};

// Applies the site name, the password, the mail address, the status and every number of the form
// to config; a number that is missing, not a number, longer than its input's MAXLENGTH or out of
// range leaves its setting as it is (the access levels, whose default is 3, become 2), and so does a
// MaxSize above maxUpload, the largest upload the server takes. maskKey is the key of the password's
// in-memory form.
SettingsFormChange ApplySettingsForm(const FormFields& fields, std::uint8_t maskKey, std::int64_t maxUpload,
                                     TConfig& config);

}  // namespace cubbet
