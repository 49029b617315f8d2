#pragma once
namespace cubbet {

class CubbetSystem;

// Moves the folders of the set-up cubbets from the CGI directory into its Cubbet_Data folder, which
// then becomes the data directory. False when the folder cannot be created or a folder cannot be
// moved; folders moved before stay moved and the data directory is not changed.
bool MigrateDataFolder(CubbetSystem& system);

}  // namespace cubbet
