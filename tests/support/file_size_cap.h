#pragma once
// Caps the size of the files this process may write while it lives, so that a write beyond the cap
// fails (with EFBIG, the signal being ignored) as a full disk or a crash in the middle would stop it.
#include <sys/resource.h>

namespace cubbet::testing {

class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes);
  ~FileSizeCap();
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;

 private:
  rlimit saved_{};
  void (*previousHandler_)(int);
};

}  // namespace cubbet::testing
