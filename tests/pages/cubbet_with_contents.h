#pragma once
// The cubbet in use with contents stored as the store handlers store them, for the tests of the
// handlers that send a content's bytes, and the other cubbet claimed beside it.
#include <string>

#include "pages/cubbet_in_use.h"
#include "store/content_record.h"
#include "support/body_file_bytes.h"

namespace cubbet::testing {

class CubbetWithContents : public CubbetInUse {
 protected:
  CubbetWithContents();

  // Stores data as the next content: a file of that name, or a text when fileName is empty.
  ContentRecord Store(const std::string& fileName, const std::string& data);
  // Removes a content as the deletion does.
  void Remove(int contentNumber);
};

// Every byte value, and lines that a careless reader would take for headers.
std::string BinaryData();

}  // namespace cubbet::testing
