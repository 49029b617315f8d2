#pragma once
// Loading the store from the settings file once its place is decided.
#include <string>

namespace cubbet {

class CubbetSystem;

// Settings, the timer (restarted with TimerInterval), page parameters, the cubbet list and records;
// removes what is left of cubbets that are no longer listed and logs the start-up summary. Mends what
// a crash can leave: a listed cubbet stays only while its section says it is in use, under the
// section's name; the counters of a listed cubbet are taken from its index, and the content files
// that its index does not name are deleted; folders that hold nothing of a visitor's are deleted, and
// a folder of a visitor's under a number that no section names is moved into Orphans/; what a release
// left to delete is deleted. What it renews or erases in the settings file is written in one rewrite,
// after the folders are mended, and only when it changes the file. dataFolder, when not empty,
// becomes the data directory. False when the settings file cannot be written; the timer then runs on
// until the next start-up replaces it.
bool LoadStore(CubbetSystem& system, const std::string& dataFolder);

}  // namespace cubbet
