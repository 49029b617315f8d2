/*
 * Puts contents into the cubbet in use and takes them out again through the store's own functions,
 * so that tests find real files and index entries. The constructor claims the second cubbet
 * beforehand.
 */
#include "pages/cubbet_with_contents.h"

#include <unistd.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "pages/put_content.h"
#include "platform/cp932.h"
#include "store/content_index.h"
#include "system/cubbet_system.h"

namespace cubbet::testing {

using namespace literals;

CubbetWithContents::CubbetWithContents() { ClaimOtherCubbet(); }

ContentRecord CubbetWithContents::Store(const std::string& fileName, const std::string& data) {
  ContentRecord record = NewContentRecord(system(), site.Post("/PutFile", ""), {"title", "sender", "", ""});
  record.IsFile = !fileName.empty();
  record.FileName = fileName;
  const auto slot = system().store.cubbets.SlotWithRecord(kCubbetInUse);
  if (!PutContent(system(), *slot, kCubbetInUse, record, data)) throw std::logic_error("the cubbet is released");
  // Read back from the cubbet, so the caller gets the record as it was stored.
  return Contents().back();
}

void CubbetWithContents::Remove(int contentNumber) {
  const auto slot = system().store.cubbets.SlotWithRecord(kCubbetInUse);
  // Held from opening the index to the removal, so the position found stays valid.
  std::lock_guard guard(slot->CubbetLock());
  ContentIndex index = OpenContentIndex(system().store, kCubbetInUse);
  const auto [found, record] = FindContentRecord(index, contentNumber);
  if (found == 0) throw std::logic_error("no content " + std::to_string(contentNumber));
  RemoveContentRecord(system().store, kCubbetInUse, index, found, record);
}

std::string BinaryData() {
  std::string data;
  // The counter is an int, since an unsigned char could never reach 256.
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  return data + "\r\nContent-Type: text/html\r\n\r\n<HTML>\r\n";
}

}  // namespace cubbet::testing
