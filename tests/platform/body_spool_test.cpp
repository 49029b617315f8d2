// Where a request body is held while it arrives and once the request has it: on the heap while it is
// small, in a file in memory up to the threshold, in the spool beyond; whole and unchanged in each.
#include "platform/http/body_spool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/request.h"
#include "support/mapping_of.h"
#include "support/patterned_bytes.h"
#include "support/temp_directory.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using testing::MappingOf;
using testing::PatternedBytes;

constexpr std::size_t kThreshold = std::size_t{1024} * 1024;
constexpr std::size_t kHeap = BodySpool::kHeapLimit;

enum class Place { Heap, Memory, Spool };

struct HeldCase {
  const char* label;
  std::vector<std::size_t> pieces;
  Place place;
};

// A mapping of a file in memory names it "/memfd:NAME (deleted)"; the heap is no file.
Place PlaceOf(const std::string& mapping, const fs::path& spool) {
  if (mapping.find(" /memfd:") != std::string::npos) return Place::Memory;
  if (mapping.find(" " + spool.string() + "/") != std::string::npos && mapping.ends_with(" (deleted)")) {
    return Place::Spool;
  }
  return Place::Heap;
}

TEST(BodySpool, EachBodyIsHeldWhereItsSizeBelongsAndReadsWholeThere) {
  const HeldCase cases[] = {
      {"a form", {300}, Place::Heap},
      {"as much as the heap holds", {kHeap / 2, kHeap / 2}, Place::Heap},
      {"one byte more, in a piece of its own", {kHeap, 1}, Place::Memory},
      {"past the heap in the first piece", {kHeap + 1}, Place::Memory},
      {"as large as the threshold, in pieces across the heap's end", {40000, 40000, kThreshold - 80000}, Place::Memory},
      {"one byte more than the threshold", {kThreshold, 1}, Place::Spool},
      {"from the heap to the spool in one piece", {100, kThreshold}, Place::Spool},
      {"past both at once", {kThreshold + 1}, Place::Spool},
      {"many pieces of 16 KiB", std::vector<std::size_t>(200, 16384), Place::Spool},
  };
  const testing::TempDirectory folder;
  PrepareSpoolFolder(folder.path());
  for (const auto& c : cases) {
    std::size_t size = 0;
    for (const std::size_t piece : c.pieces) size += piece;
    const std::string bytes = PatternedBytes(size);
    auto request = std::make_unique<Request>();
    {
      BodySpool spool(folder.path(), kThreshold);
      std::size_t at = 0;
      for (const std::size_t piece : c.pieces) {
        spool.Append(std::string_view(bytes).substr(at, piece));
        at += piece;
      }
      EXPECT_EQ(spool.Size(), size) << c.label;
      std::move(spool).MoveInto(*request);
    }
    const std::string_view body = request->ContentView();
    EXPECT_TRUE(body == bytes) << c.label;  // not printed: up to megabytes
    const std::string mapping = MappingOf(body.data());
    EXPECT_EQ(PlaceOf(mapping, folder.path()), c.place) << c.label << ": " << mapping;
    EXPECT_TRUE(fs::is_empty(folder.path())) << c.label;
    const void* held = body.data();
    request.reset();
    if (c.place != Place::Heap) {
      EXPECT_EQ(MappingOf(held), "") << c.label << ": the file outlives its request";
    }
  }
}

}  // namespace
}  // namespace cubbet
