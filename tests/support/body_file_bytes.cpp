/*
 * Loads an open body file into a string without disturbing the descriptor's own read position.
 */
#include "support/body_file_bytes.h"

#include <unistd.h>

#include <stdexcept>

namespace cubbet::testing {

std::string BytesOf(const BodyFile& file) {
  std::string bytes(file.Size(), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pread may return fewer bytes than asked, so the loop continues at the offset reached.
    const ssize_t got = ::pread(file.Descriptor(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    // Zero here means the file ended before the size it reported.
    if (got <= 0) throw std::runtime_error("cannot read the body file");
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace cubbet::testing
