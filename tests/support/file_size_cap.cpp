/*
 * Swaps in a lower soft file size limit and restores the former state on destruction.
 */
#include "support/file_size_cap.h"

#include <csignal>

namespace cubbet::testing {

FileSizeCap::FileSizeCap(rlim_t bytes) {
  ::getrlimit(RLIMIT_FSIZE, &saved_);
  // By default SIGXFSZ would end the process at the first write beyond the cap.
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  // The hard limit stays, so the destructor can raise the soft one again.
  const rlimit cap{bytes, saved_.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &cap);
}

FileSizeCap::~FileSizeCap() {
  ::setrlimit(RLIMIT_FSIZE, &saved_);
  std::signal(SIGXFSZ, previousHandler_);
}

}  // namespace cubbet::testing
