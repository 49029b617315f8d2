#pragma once
// Opening the store on the first entry request, once the CGI directory is known.
namespace cubbet {

class CubbetSystem;

inline constexpr const char* kOpenBanner = "\r\n<<<---  CGI Cubbet Open  --->>> : CGI Cubbet Ver.3.04.71520093R";

// True when the store is open; false when a directory cannot be written.
bool OpenStore(CubbetSystem& system);

}  // namespace cubbet
