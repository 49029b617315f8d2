/*
 * Compares the places where a store keeps the same facts: the records in memory, the data ini, the
 * content index and the files in each folder. StoreDisagreements reads the ini once and then walks
 * the possible numbers, with one Disagreements object per number gathering what differs. The same
 * walk collects the cubbets in use, against which the two lists and the total are compared
 * afterwards. No common lock spans these reads, so a store still changing could show differences
 * that are not real.
 */
#include "soak/store_agreement.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/ini_file.h"
#include "store/content_index.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_store.h"
#include "store/settings_file.h"

namespace cubbet::testing {
namespace {

namespace fs = std::filesystem;

// A failed check adds a line and the next one still runs, so the checks of one cubbet are reported
// together.
class Disagreements {
 public:
  Disagreements(StoreState& store, int number) : store_(store), number_(number) {}

  void Expect(bool agrees, const std::string& what) {
    if (!agrees) lines_.push_back("cubbet " + std::to_string(number_) + ": " + what);
  }
  // The found value comes first: 4 and 5 for CurrentFiles of cubbet 3 give "cubbet 3: CurrentFiles
  // is 4, not 5".
  void ExpectEqual(std::int64_t found, std::int64_t expected, const std::string& what) {
    Expect(found == expected, what + " is " + std::to_string(found) + ", not " + std::to_string(expected));
  }

  // The counters of the record and of its section against the index, and the folder's files
  // against the records.
  void CheckCubbet(const CubbetRecord& record, const IniFile& ini) {
    const std::string section = CubbetSectionName(number_);
    Expect(ini.SectionExists(section), "has no section");
    // The fallback of -1 keeps a missing key from passing for a counter of 0.
    ExpectEqual(ini.ReadInteger(section, "CurrentFiles", -1), record.CurrentFiles, "CurrentFiles of the section");
    ExpectEqual(ini.ReadInteger(section, "CurrentSize", -1), record.CurrentSize, "CurrentSize of the section");
    ExpectEqual(ini.ReadInteger(section, "FileNumber", -1), record.FileNumber, "FileNumber of the section");

    std::int64_t size = 0;
    int highest = 0;
    std::set<std::string> contentFiles;
    const ContentIndex index = OpenContentIndex(store_, number_);
    for (int at = 1; at <= index.Count(); ++at) {
      const ContentRecord content = index.Read(at);
      Expect(content.Number > highest,
             "content " + std::to_string(content.Number) + " follows " + std::to_string(highest) + " in Content.dat");
      // The maximum stays after a number out of order: with 3, 7, 5, 6 both 5 and 6 are reported
      // as following 7.
      highest = std::max(highest, content.Number);
      size += content.Size;
      const fs::path file = ContentFilePath(store_, number_, content);
      contentFiles.insert(file.filename().string());
      std::error_code error;
      const auto fileSize = fs::file_size(file, error);
      Expect(!error, "content " + std::to_string(content.Number) + " has no file");
      // On an error fileSize holds no real size, so a missing file gives one line, not two.
      if (!error) ExpectEqual(static_cast<std::int64_t>(fileSize), content.Size, file.filename().string() + "'s size");
    }
    ExpectEqual(record.CurrentFiles, index.Count(), "CurrentFiles");
    ExpectEqual(record.CurrentSize, size, "CurrentSize");
    // Equality is not required: with contents 3 and 5, a FileNumber of 7 passes and 4 is reported.
    Expect(record.FileNumber >= highest,
           "FileNumber " + std::to_string(record.FileNumber) + " is below content " + std::to_string(highest));

    for (const auto& entry : fs::directory_iterator(CubbetFolderPath(store_, number_))) {
      const std::string name = entry.path().filename().string();
      Expect(name == "Content.dat" || contentFiles.contains(name), "holds " + name + ", which no record names");
    }
  }

  // A number without a cubbet leaves nothing behind.
  void CheckFree(const IniFile& ini) {
    Expect(!ini.SectionExists(CubbetSectionName(number_)), "is free but has a section");
    std::error_code error;
    Expect(!fs::exists(CubbetFolderPath(store_, number_), error), "is free but has a folder");
  }

  // Moves the lines out, so it can be called only on an object that is given up, as in
  // std::move(cubbet).Lines().
  std::vector<std::string> Lines() && { return std::move(lines_); }

 private:
  StoreState& store_;
  const int number_;
  std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> StoreDisagreements(CubbetSystem& system) {
  StoreState& store = system.store;
  const IniFile ini = ReadIniFile(DataIniPath(store));
  std::vector<std::string> lines;
  std::vector<CubbetList::Entry> inUse;
  for (int number = 1; number <= kHighestCubbetNumber; ++number) {
    Disagreements cubbet(store, number);
    if (const auto slot = store.cubbets.Slot(number)) {
      const auto record = slot->record.Get();
      cubbet.CheckCubbet(*record, ini);
      // A record without UsedFlag has its counters and files checked too, but is not expected in
      // the lists or the total.
      if (record->UsedFlag) inUse.emplace_back(std::to_string(number), record->Name);
    } else {
      cubbet.CheckFree(ini);
    }
    std::ranges::move(std::move(cubbet).Lines(), std::back_inserter(lines));
  }

  std::vector<CubbetList::Entry> listed;
  {
    std::lock_guard guard(store.cubbetListLock);
    listed = store.cubbetList.Entries();
  }
  // Sorting leaves order out of the comparison, while a missing, doubled or renamed entry still
  // shows. Numbers sort as text, "10" before "2", which does no harm as all three lists are sorted
  // alike.
  std::ranges::sort(listed);
  std::ranges::sort(inUse);
  if (listed != inUse) lines.push_back("the cubbet list is not the cubbets in use");
  std::vector<CubbetList::Entry> saved = ini.SectionValues("_List_");
  std::ranges::sort(saved);
  if (saved != inUse) lines.push_back("[_List_] is not the cubbets in use");
  if (store.config.Get()->NumOfCubbets != static_cast<std::int32_t>(inUse.size())) {
    lines.push_back("NumOfCubbets is " + std::to_string(store.config.Get()->NumOfCubbets) + ", not " +
                    std::to_string(inUse.size()));
  }
  return lines;
}

}  // namespace cubbet::testing
