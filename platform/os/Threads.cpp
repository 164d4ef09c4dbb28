#include "platform/os/Threads.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Norvane::Platform {

void SetCurrentThreadName(const std::string& name) {
  std::size_t length = name.size() < 15 ? name.size() : 15;
  // Never leave half a UTF-8 character at the cut.
  while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
    --length;
  pthread_setname_np(pthread_self(), name.substr(0, length).c_str());
}

std::string GetCurrentThreadName() {
  char buffer[16] = {};
  pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
  return buffer;
}

int64_t CurrentThreadId() {
  thread_local const int64_t id = static_cast<int64_t>(syscall(SYS_gettid));
  return id;
}

} // namespace Norvane::Platform
