#pragma once
// The cubbet list: the [_List_] entries in memory, each a cubbet number in decimal and the cubbet's
// name, kept sorted by entry text ("number=name") without regard to ASCII case and looked up by
// number. It takes no lock of its own: StoreState::cubbetListLock guards it.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cubbet {

class CubbetList {
 public:
  using Entry = std::pair<std::string, std::string>;  // key text, name

  // In list order.
  std::vector<Entry> Entries() const { return entries_; }
  // Takes entries as they are (the start-up checks them) and sorts them; equal texts keep their order.
  void Replace(std::vector<Entry> entries);
  // The name of the first entry whose key reads as number.
  std::optional<std::string> Find(int number) const;
  // Afterwards the list holds exactly one entry for number, number=name, at its sorted place.
  void Set(int number, std::string name);
  // Removes every entry whose key reads as number; false when there was none.
  bool Remove(int number);
  void RemoveAt(std::size_t index);
  std::size_t Count() const { return entries_.size(); }
  // The highest key that reads as a number, 0 when there is none above 0.
  int Highest() const;

 private:
  std::vector<Entry> entries_;
};

}  // namespace cubbet
