#pragma once
// One cubbet as kept in memory and in its section of _Cubbet.ini.
#include <cstdint>
#include <string>

#include "platform/date_time.h"

namespace cubbet {

struct CubbetRecord {
  std::string Name;
  std::string OwnerPW;   // in-memory password form
  std::string PublicPW;  // in-memory password form; empty: the cubbet is not shared
  std::string EMail;
  bool UsedFlag = false;  // set up by its owner and listed in the cubbet list
  bool PublicFlag = false;
  bool PublicWrite = false;
  bool ObjectTag = false;
  TDateTime StartDay = 0;
  TDateTime LastDay = 0;
  std::int32_t Maxdays = 0;  // 0 or less: never released for age
  std::int32_t CurrentFiles = 0;
  std::int32_t MaxFiles = 0;  // 0 or less: no limit
  std::int32_t FileNumber = 0;
  std::int32_t CurrentSize = 0;  // bytes
  std::int32_t MaxSize = 0;      // megabytes; 0: no limit

  bool operator==(const CubbetRecord&) const = default;
};

}  // namespace cubbet
