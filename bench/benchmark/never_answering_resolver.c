// A resolver that never answers, preloaded into cubbetd by the bench: a reverse lookup of a host name
// (getnameinfo without NI_NUMERICHOST) is held for BENCH_RESOLVER_HANG seconds (default 60), as a
// dead DNS server holds it, and then fails with EAI_AGAIN; numeric conversions go to libc's own.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <stdlib.h>
#include <time.h>

typedef int (*GetNameInfo)(const struct sockaddr*, socklen_t, char*, socklen_t, char*, socklen_t, int);

static time_t HangSeconds(void) {
  const char* text = getenv("BENCH_RESOLVER_HANG");
  return text != NULL ? (time_t)atol(text) : 60;
}

int getnameinfo(const struct sockaddr* address, socklen_t length, char* host, socklen_t hostLength, char* service,
                socklen_t serviceLength, int flags) {
  if (host == NULL || hostLength == 0 || (flags & NI_NUMERICHOST) != 0) {
    const GetNameInfo own = (GetNameInfo)dlsym(RTLD_NEXT, "getnameinfo");
    return own(address, length, host, hostLength, service, serviceLength, flags);
  }
  struct timespec left = {HangSeconds(), 0};
  while (nanosleep(&left, &left) != 0) {
  }
  return EAI_AGAIN;
}
