#pragma once
// Reading a view that may be far larger than the memory one request should take, such as a spooled
// body read through its file mapping: a window at a time, each window handed, once the reader is
// done with it, to a release function that gives its memory back (Request::ReleaseContent).
#include <cstddef>
#include <functional>
#include <string_view>

namespace cubbet {

// Called with each part that the reader is done with; empty when there is nothing to give back.
using ReleasePart = std::function<void(std::string_view part)>;

inline constexpr std::size_t kReadWindow = std::size_t{1024} * 1024;

// text.find(needle, from), searched a window of kReadWindow bytes at a time. Every window that holds
// no match is released once searched; the window of the match is not.
std::size_t FindInWindows(std::string_view text, std::string_view needle, std::size_t from, const ReleasePart& release);

// Calls use with the consecutive windows of text, in order, releasing each once use returns.
void ForEachWindow(std::string_view text, const std::function<void(std::string_view window)>& use,
                   const ReleasePart& release);

}  // namespace cubbet
