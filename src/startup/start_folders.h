#pragma once
// The folders that cubbetd needs before it listens, checked at its start so that a fault is one line
// for the operator rather than a page for the first visitor.
#include <filesystem>
#include <string>

namespace cubbet {

// Creates the folder the process writes to first (the site folder, or without --dir the state
// folder) when it is missing. Empty when it can be written; otherwise the line that says why not.
std::string PrepareOwnFolder(const std::filesystem::path& folder);

// Empty when the static pages' folder exists; otherwise the line that says it is missing.
std::string CheckStaticPagesFolder(const std::filesystem::path& www);

}  // namespace cubbet
