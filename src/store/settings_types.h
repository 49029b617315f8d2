#pragma once
// The system settings and the page parameters, as kept in memory.
#include <cstdint>
#include <string>
#include <string_view>

namespace cubbet {

struct TConfig {
  std::string Version;
  std::string CgiDirectory;  // empty while the store is not open
  std::string IniDirectory;
  std::string CgiIniFile;
  std::string DataIniFile;
  std::string AliasName;
  std::string HostName;
  std::string DataDirectory;
  std::int32_t MaxCubbet = 0;
  std::int32_t MaxDays = 0;
  std::int32_t MaxFiles = 0;
  std::int32_t MaxSize = 0;
  std::int32_t MaxSession = 0;
  std::string CubbetName;
  bool Status = false;  // true: the service is open
  std::int32_t NumOfCubbets = 0;
  std::int32_t HighestCubbet = 0;
  std::int32_t SessionCount = 0;
  std::string SysopPassword;  // in-memory form
  std::string SysopEMail;
  std::uint8_t UserSecurity = 0;
  std::uint8_t ConfigSecurity = 0;
  std::uint8_t HtmlTag = 0;
  std::uint32_t TimeOut = 0;
  std::int32_t TimerInterval = 0;
  std::int32_t SleepInterval = 0;
};

// The texts of a TPageElement field that mean "no value": no picture, no colour, no border attribute.
inline constexpr std::string_view kNoPicture = "http://";
inline constexpr std::string_view kNoColour = "#";
inline constexpr std::string_view kNoBorder = "0";

struct TPageElement {
  std::string Border;
  std::string Bordercolor;
  std::string Background;
  std::string Bgcolor;
  std::string Textsize;
  std::string Textcolor;

  bool operator==(const TPageElement&) const = default;
};

struct THtmlData {
  TPageElement Body;
  TPageElement Free;
  TPageElement Used;
  TPageElement Plaza;
  TPageElement Title;
  TPageElement Table;
  TPageElement Contents;

  bool operator==(const THtmlData&) const = default;
};

struct THtmlStr {
  std::string BodyTag;
  std::string TableTag;
  std::string ContentsTag;
  std::string ContentsFullTag;

  bool operator==(const THtmlStr&) const = default;
};

// The page parameters and the tags built from them change together, so they are one snapshot.
struct PageParameters {
  THtmlData Data;
  THtmlStr Tags;
};

}  // namespace cubbet
