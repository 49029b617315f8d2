#pragma once
// Opening the store on the first entry request, once the CGI directory is known: where the settings
// file lies (a relocation file, a site folder that was moved, the key of Cubbet.ini, an old layout),
// then the loading.
#include <string>

namespace cubbet {

class CubbetSystem;

inline constexpr const char* kOpenBanner = "\r\n<<<---  CGI Cubbet Open  --->>> : CGI Cubbet Ver.3.04.71520093R";

// Where the INI directory came from, tested in this order: a relocation file naming it (or the move
// of the site folder that held it, relocated the same way), the key of
// Cubbet.ini, a Cubbet.ini of the old layout that held the settings itself, no Cubbet.ini at all.
enum class IniSource { Relocation, CgiIniKey, OldLayout, NewInstallation };

// True when the store is open; false when a directory cannot be written or a folder recorded outside
// the site folder does not exist. A start-up that failed
// and is tried again loads everything anew.
bool OpenStore(CubbetSystem& system);

}  // namespace cubbet
