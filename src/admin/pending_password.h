#pragma once
// The administrator password typed at the entry while the CGI directory was still unknown, in its
// in-memory form: the Config request that follows the directory's set-up carries no password and
// signs in with this one.
#include <mutex>
#include <string>
#include <utility>

namespace cubbet {

class PendingPassword {
 public:
  void Set(std::string password) {
    std::lock_guard guard(lock_);
    password_ = std::move(password);
  }
  // The kept password, emptied in the same step, so that only one request can use it.
  std::string Take() {
    std::lock_guard guard(lock_);
    return std::exchange(password_, {});
  }

 private:
  std::mutex lock_;
  std::string password_;
};

}  // namespace cubbet
