#include "platform/stop_request.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>

namespace cubbet {
namespace {

// Polls the descriptors until one is readable; timeout as for poll.
int Poll(std::span<pollfd> descriptors, int timeout) {
  for (;;) {
    const int ready = ::poll(descriptors.data(), descriptors.size(), timeout);
    if (ready >= 0) return ready;
    if (errno != EINTR) ThrowIoError(errno, "poll");
  }
}

}  // namespace

StopRequest::StopRequest() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!event_.IsOpen()) ThrowIoError(errno, "eventfd");
}

void StopRequest::Raise() noexcept {
  const std::uint64_t one = 1;
  // Fails only when the counter is full, which leaves it raised.
  [[maybe_unused]] const ssize_t written = ::write(event_.Get(), &one, sizeof one);
}

bool StopRequest::Raised() const {
  std::array<pollfd, 1> event{{{event_.Get(), POLLIN, 0}}};
  return Poll(event, 0) > 0;
}

int StopRequest::Wait(const sigset_t& signals) const {
  const FileDescriptor signal(::signalfd(-1, &signals, SFD_CLOEXEC));
  if (!signal.IsOpen()) ThrowIoError(errno, "signalfd");
  std::array<pollfd, 2> descriptors{{{event_.Get(), POLLIN, 0}, {signal.Get(), POLLIN, 0}}};
  Poll(descriptors, -1);
  // The request is left raised, so that a later Raised still sees it.
  if (descriptors[0].revents != 0) return 0;
  signalfd_siginfo received{};
  while (::read(signal.Get(), &received, sizeof received) < 0) {
    if (errno != EINTR) ThrowIoError(errno, "read of signalfd");
  }
  return static_cast<int>(received.ssi_signo);
}

}  // namespace cubbet
