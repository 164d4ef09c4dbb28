#pragma once

#include <cstdint>

namespace Norvane::Test {

// pthread_mutex_lock calls made so far by the calling thread, counted by MutexLockCounter.cpp in
// executables linked with -Wl,--wrap=pthread_mutex_lock (never those built for ThreadSanitizer,
// which intercepts the same function). Calls made inside shared libraries are not seen.
int64_t ThreadMutexLockCount();

// Counts the mutex locks the calling thread takes while the scope lives.
class MutexLockScope {
public:
  MutexLockScope() : mStart(ThreadMutexLockCount()) {}
  int64_t Count() const { return ThreadMutexLockCount() - mStart; }

private:
  int64_t mStart;
};

} // namespace Norvane::Test
