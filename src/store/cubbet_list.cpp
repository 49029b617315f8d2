#include "store/cubbet_list.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "platform/whole_number.h"

namespace cubbet {
namespace {

unsigned char FoldedByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Compares the entry texts "key=name" byte by byte with ASCII letters folded to lower case; other
// bytes, CP932 lead and trail bytes included, compare as they are.
bool EntryBefore(const CubbetList::Entry& a, const CubbetList::Entry& b) {
  const std::string left = a.first + "=" + a.second;
  const std::string right = b.first + "=" + b.second;
  return std::ranges::lexicographical_compare(left, right, std::less<>{}, FoldedByte, FoldedByte);
}

// The key read as a decimal number, when all of it reads.
std::optional<int> KeyNumber(std::string_view key) { return ParseWholeNumber<int>(key); }

bool HasNumber(const CubbetList::Entry& entry, int number) { return KeyNumber(entry.first) == number; }

}  // namespace

void CubbetList::Replace(std::vector<Entry> entries) {
  std::ranges::stable_sort(entries, EntryBefore);
  entries_ = std::move(entries);
}

std::optional<std::string> CubbetList::Find(int number) const {
  const auto found = std::ranges::find_if(entries_, [number](const Entry& e) { return HasNumber(e, number); });
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void CubbetList::Set(int number, std::string name) {
  Remove(number);
  Entry entry{std::to_string(number), std::move(name)};
  // After the entries of equal text, as a stable sort would place it.
  const auto place = std::ranges::upper_bound(entries_, entry, EntryBefore);
  entries_.insert(place, std::move(entry));
}

bool CubbetList::Remove(int number) {
  return std::erase_if(entries_, [number](const Entry& e) { return HasNumber(e, number); }) > 0;
}

void CubbetList::RemoveAt(std::size_t index) {
  if (index >= entries_.size()) throw std::out_of_range("no cubbet list entry at this index");
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

int CubbetList::Highest() const {
  int highest = 0;
  for (const Entry& entry : entries_) highest = std::max(highest, KeyNumber(entry.first).value_or(0));
  return highest;
}

}  // namespace cubbet
