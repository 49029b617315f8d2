#pragma once
// Watches the sockets of the open connections, and closes those of clients too slow to be worth a
// connection: one whose request head is
// not complete within a time from the moment the server waits for it (a new connection, or the end
// of the answer before), and one whose body arrives slower than a floor rate. Idle timeouts alone
// cannot catch them: each byte of a client that sends one now and then starts the idle time anew.
//
// A connection is watched from its start notice to its close notice, both of which the web server
// gives before it closes the socket; a connection whose time is up is shut down from a watch
// thread, and the web server then closes it as one that its client closed.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/wait_clock.h"

namespace cubbet {

class ConnectionDeadlines {
 public:
  struct Limits {
    std::chrono::milliseconds headTime{30000};
    // A body is given bodyTime to begin with and one more second for each bodyRate bytes that
    // arrive.
    std::chrono::milliseconds bodyTime{20000};
    std::uint64_t bodyRate = 500;  // bytes a second
    std::chrono::milliseconds checkEvery{1000};
  };

  ConnectionDeadlines(Limits limits, std::shared_ptr<WaitClock> clock);
  ConnectionDeadlines(const ConnectionDeadlines&) = delete;
  ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

  // The connection is known by an identity of the caller's and reached through its socket. Starts
  // waiting for a request head.
  void Watch(const void* connection, int socket);
  void HeadArrived(const void* connection);  // and with it the body begins
  void BodyArrived(const void* connection, std::uint64_t bytes);
  void RequestComplete(const void* connection);  // not watched until its answer has gone out
  void AnswerSent(const void* connection);       // waiting for the next head
  void Forget(const void* connection);           // before its socket is closed

  // Shuts down the connection that has waited longest for a request head, to make room for a new
  // one when the server has no room left; false when no connection waits for a head.
  bool ShutDownLongestWaiting();
  // Shuts down every connection: the server stops.
  void ShutDownEvery();

 private:
  enum class Stage { Head, Body, Answering };
  struct Watched {
    int socket;
    Stage stage;
    std::chrono::milliseconds deadline;
    std::uint64_t turn;  // when it began to wait for a head, in the order of the calls
  };

  void Set(const void* connection, Stage stage, std::chrono::milliseconds deadline);  // under mutex_
  void WatchUntilStopped(const std::stop_token& stop);
  void ShutDownOverdue();
  static void ShutDown(Watched& watched);  // under mutex_

  const Limits limits_;
  const std::shared_ptr<WaitClock> clock_;
  std::mutex mutex_;  // guards watched_
  std::unordered_map<const void*, Watched> watched_;
  std::uint64_t turns_ = 0;  // the milliseconds of the clock may not tell two connections apart
  std::jthread watcher_;     // last: stopped and joined before the rest goes
};

}  // namespace cubbet
