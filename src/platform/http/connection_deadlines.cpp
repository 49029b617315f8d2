/*
 * Keeps a stage and a deadline for each connection, and a thread that regularly shuts down those
 * that are overdue. The caller's notices lead a connection from Head to Body to Answering and back
 * to Head for the next request. Notices and the thread meet under mutex_, which Set and ShutDown
 * expect to be held already.
 */
#include "platform/http/connection_deadlines.h"

#include <sys/socket.h>

#include <utility>

namespace cubbet {

// The thread starts in the last initializer because it uses the limits, the clock, the mutex and
// the map at once.
ConnectionDeadlines::ConnectionDeadlines(Limits limits, std::shared_ptr<WaitClock> clock)
    : limits_(limits),
      clock_(std::move(clock)),
      watcher_([this](const std::stop_token& stop) { WatchUntilStopped(stop); }) {}

void ConnectionDeadlines::Watch(const void* connection, int socket) {
  const auto deadline = clock_->Now() + limits_.headTime;
  const std::lock_guard lock(mutex_);
  watched_.insert_or_assign(connection, Watched{socket, Stage::Head, deadline, ++turns_});
}

void ConnectionDeadlines::HeadArrived(const void* connection) {
  const auto deadline = clock_->Now() + limits_.bodyTime;
  const std::lock_guard lock(mutex_);
  Set(connection, Stage::Body, deadline);
}

void ConnectionDeadlines::BodyArrived(const void* connection, std::uint64_t bytes) {
  // At a bodyRate of 500, 1500 bytes add 1500 * 1000 / 500 = 3000 ms to the deadline.
  const std::chrono::milliseconds more{bytes * 1000 / limits_.bodyRate};
  const std::lock_guard lock(mutex_);
  const auto found = watched_.find(connection);
  // Only the Body stage gains time: bytes must not extend the wait for a head, and adding to the
  // max() deadline of Answering would overflow.
  if (found != watched_.end() && found->second.stage == Stage::Body) found->second.deadline += more;
}

void ConnectionDeadlines::RequestComplete(const void* connection) {
  const std::lock_guard lock(mutex_);
  Set(connection, Stage::Answering, std::chrono::milliseconds::max());
}

void ConnectionDeadlines::AnswerSent(const void* connection) {
  const auto deadline = clock_->Now() + limits_.headTime;
  const std::lock_guard lock(mutex_);
  Set(connection, Stage::Head, deadline);
}

void ConnectionDeadlines::Forget(const void* connection) {
  const std::lock_guard lock(mutex_);
  watched_.erase(connection);
}

bool ConnectionDeadlines::ShutDownLongestWaiting() {
  const std::lock_guard lock(mutex_);
  Watched* longest = nullptr;
  for (auto& [connection, watched] : watched_) {
    // The lowest turn began waiting first: of turns 7, 4 and 9, the connection with 4 goes. Those
    // receiving a body or being answered are passed over.
    if (watched.stage == Stage::Head && (longest == nullptr || watched.turn < longest->turn)) {
      longest = &watched;
    }
  }
  if (longest == nullptr) return false;
  ShutDown(*longest);
  return true;
}

void ConnectionDeadlines::ShutDownEvery() {
  const std::lock_guard lock(mutex_);
  for (auto& [connection, watched] : watched_) ShutDown(watched);
}

// The socket stays open (only its owner closes it), so a connection shut down here can never be
// confused with a later one that reuses its number: Forget comes before the close, under the lock.
void ConnectionDeadlines::ShutDown(Watched& watched) {
  shutdown(watched.socket, SHUT_RDWR);
  watched.stage = Stage::Answering;  // shut down once
}

void ConnectionDeadlines::Set(const void* connection, Stage stage, std::chrono::milliseconds deadline) {
  const auto found = watched_.find(connection);
  // A notice that comes after Forget is ignored; adding the connection again would bring back a
  // socket that may be closed.
  if (found == watched_.end()) return;
  found->second.stage = stage;
  found->second.deadline = deadline;
  // Each wait for a head takes a new turn, so a connection that was just answered goes behind
  // those already waiting.
  if (stage == Stage::Head) found->second.turn = ++turns_;
}

void ConnectionDeadlines::WatchUntilStopped(const std::stop_token& stop) {
  while (clock_->WaitUntil(clock_->Now() + limits_.checkEvery, stop)) ShutDownOverdue();
}

void ConnectionDeadlines::ShutDownOverdue() {
  const auto now = clock_->Now();
  const std::lock_guard lock(mutex_);
  for (auto& [connection, watched] : watched_) {
    // A deadline is noticed at the next check, not at its exact moment: with checkEvery at 1000
    // ms, a connection may last about a second longer.
    if (watched.stage != Stage::Answering && watched.deadline <= now) ShutDown(watched);
  }
}

}  // namespace cubbet
