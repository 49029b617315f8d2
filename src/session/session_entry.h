#pragma once
// One session: who signed in, from where, to which cubbet, with which rights, and when the session
// was last used.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace cubbet {

enum AccessKindValue : std::uint8_t {
  kAdministrator = 0,
  kOwner = 1,
  kShared = 2,
  kVisitor = 3,
  kNotYetBound = 255,
};

// What a session may do, and in which cubbet. The two are one value: a rights check that read them
// apart could pair the rights of one cubbet with the number of another, as while a logon rebinds
// the session. Both are 32 bits wide so that the pair has no padding and compares by value alone.
// Aligned to its size: clang decides whether an atomic operation needs a lock by the alignment of
// the type, and would call the library's locked __atomic_* functions for a pair aligned to 4 bytes.
struct alignas(8) SessionBinding {
  std::int32_t AccessKind;     // an AccessKindValue
  std::int32_t CurrentCubbet;  // -1 once the session has given up its cubbet
};

// The identity of a session is fixed when it is opened; what handlers and the sweep change while
// other threads read it is atomic. A default entry has every field zero: the administrator slot
// while no administrator is signed in.
struct SessionEntry {
  SessionEntry() = default;
  SessionEntry(std::int32_t sessionId, std::string clientAddr, std::string clientHost, std::int32_t accessKind)
      : SessionId(sessionId),
        Binding(SessionBinding{accessKind, 0}),
        ClientAddr(std::move(clientAddr)),
        ClientHost(std::move(clientHost)) {}
  SessionEntry(const SessionEntry&) = delete;
  SessionEntry& operator=(const SessionEntry&) = delete;

  const std::int32_t SessionId = 0;
  // Read once per decision and written as a whole, once the logon or BBS entry has decided.
  std::atomic<SessionBinding> Binding{SessionBinding{}};
  std::atomic<bool> ViaBbs{false};
  const std::string ClientAddr;
  const std::string ClientHost;            // as LookupClientHost gave it, possibly the DNS marker
  std::atomic<std::uint32_t> LastTick{0};  // 0 until the first request has completed
  std::atomic<bool> Busy{false};           // the idle sweep leaves a busy session alone
};

// Marks a session busy for the life of a long request, however the request ends. It holds the
// entry, so the mark lands in the handler's own entry even when the session is closed meanwhile.
class BusyMark {
 public:
  explicit BusyMark(std::shared_ptr<SessionEntry> entry) : entry_(std::move(entry)) { entry_->Busy = true; }
  ~BusyMark() { entry_->Busy = false; }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

 private:
  std::shared_ptr<SessionEntry> entry_;
};

static_assert(std::has_unique_object_representations_v<SessionBinding>);
static_assert(alignof(SessionBinding) == sizeof(SessionBinding));
static_assert(std::atomic<SessionBinding>::is_always_lock_free);

}  // namespace cubbet
