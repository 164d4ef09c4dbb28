#include "tests/support/MutexLockCounter.h"

#include <pthread.h>

namespace {
thread_local int64_t tMutexLocks = 0;
}

// The executable is linked with --wrap=pthread_mutex_lock: every call to pthread_mutex_lock from
// the code linked into it (ours, the static libraries, inline standard mutexes) comes here first.
extern "C" int __real_pthread_mutex_lock(pthread_mutex_t* mutex);

extern "C" int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
  ++tMutexLocks;
  return __real_pthread_mutex_lock(mutex);
}

namespace Norvane::Test {
int64_t ThreadMutexLockCount() { return tMutexLocks; }
} // namespace Norvane::Test
