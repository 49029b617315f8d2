#pragma once
namespace cubbet {

class CubbetSystem;

// The end of the service, when the process stops: stops the timer, logs the close banner and frees
// the tables.
void UnloadTeardown(CubbetSystem& system);

}  // namespace cubbet
