#pragma once
// A request to stop the process: raised on any thread, awaited by the main thread together with the
// stop signals. It is an eventfd, so that one poll sees the request and the signals alike, and a
// thread that raises it never waits for anything.
#include <signal.h>

#include "platform/file_descriptor.h"

namespace cubbet {

class StopRequest {
 public:
  // Throws std::system_error when no eventfd can be made.
  StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  // Any number of times, from any thread.
  void Raise() noexcept;
  bool Raised() const;
  // Blocks until the request is raised or one of the signals arrives; the signals must be blocked in
  // every thread. Returns the signal's number, or 0 for the request. Throws std::system_error when
  // the signals cannot be waited for.
  int Wait(const sigset_t& signals) const;

 private:
  FileDescriptor event_;
};

}  // namespace cubbet
