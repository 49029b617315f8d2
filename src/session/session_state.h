#pragma once
// What the session layer keeps: the session table and its lock, the resumable uploads of the
// sessions, the throttle of failed look-ups, the halt ticket, and the workers that look up client
// hosts with the cache of their answers. The functions of session/ take this; of the rest of the
// system they see only the settings (the session count and limit, the access levels) and the log.
#include <mutex>
#include <utility>

#include "log/system_log.h"
#include "platform/ranked_mutex.h"
#include "platform/snapshot.h"
#include "session/halt_ticket.h"
#include "session/host_lookup.h"
#include "session/host_lookup_workers.h"
#include "session/host_name_cache.h"
#include "session/lookup_throttle.h"
#include "session/session_table.h"
#include "session/upload_table.h"
#include "store/settings_types.h"

namespace cubbet {

// What one client (IPv6: one /64) may take of the shared session table.
struct ClientShares {
  int sessionsPerAddress;       // live visitor sessions
  int failedLookupsPerAddress;  // unknown session texts in a minute
};

struct SessionState {
  SessionState(Snapshot<TConfig>& settings, SystemLog& systemLog, ClientShares shares, SteadyClock steadyClock,
               ReverseResolver reverseResolver, ServerHostSource serverHostSource)
      : config(settings),
        log(systemLog),
        sessionsPerAddress(shares.sessionsPerAddress),
        serverHost(std::move(serverHostSource)),
        sessions(CryptoRandomBelow, [this](const SessionEntry& ended) { uploads.DropSession(ended); }),
        lookupThrottle(shares.failedLookupsPerAddress, steadyClock),
        hostNames(std::move(steadyClock)),
        hostLookups(std::move(reverseResolver)) {}
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;

  // SessionCount, MaxSession and the access levels live in the settings.
  Snapshot<TConfig>& config;
  SystemLog& log;
  const int sessionsPerAddress;
  const ServerHostSource serverHost;

  // The resumable uploads, under a lock of their own; a session's go when it leaves the table.
  // Declared before the table, whose hook reaches them.
  UploadTable uploads;
  SessionTable sessions;
  // Guards the session table (which slots are occupied, the administrator slot), SessionCount and
  // the halt ticket. No other lock is taken while it is held but the lock of uploads, as a session
  // ends, and the settings snapshot's own locks; it is never held across a host lookup.
  RankedMutex sessionLock{LockRank::kSessionLock};
  HaltTicket haltTicket;
  // The failed session look-ups per client, under a lock of its own.
  LookupThrottle lookupThrottle;
  // The hosts of client addresses found lately, and the workers that ask the resolver for the others
  // (LookupClientHost); each under a lock of its own.
  HostNameCache hostNames;
  HostLookupWorkers hostLookups;
};

}  // namespace cubbet
