#include "platform/ipc/WakeEvent.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Norvane::Platform::Ipc {

WakeEvent::WakeEvent() : mFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void WakeEvent::Signal() {
  if (!mFd.IsValid())
    return;
  const uint64_t one = 1;
  ssize_t written;
  do
    written = write(mFd.Get(), &one, sizeof(one));
  while (written < 0 && errno == EINTR);
}

void WakeEvent::Clear() {
  if (!mFd.IsValid())
    return;
  uint64_t count = 0;
  ssize_t result;
  do
    result = read(mFd.Get(), &count, sizeof(count));
  while (result < 0 && errno == EINTR);
}

int PollRetrying(std::span<pollfd> fds, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int result = poll(fds.data(), fds.size(), left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (result >= 0 || errno != EINTR)
      return result;
  }
}

} // namespace Norvane::Platform::Ipc
