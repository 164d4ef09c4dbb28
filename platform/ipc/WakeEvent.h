#pragma once

#include "platform/ipc/LocalSocket.h"

#include <chrono>
#include <span>

#include <poll.h>

namespace Norvane::Platform::Ipc {

// An eventfd that other threads signal to end a poll early.
class WakeEvent {
public:
  WakeEvent();
  bool IsValid() const { return mFd.IsValid(); }
  int Fd() const { return mFd.Get(); }
  // Safe from any thread; signals accumulate until Clear.
  void Signal();
  void Clear();

private:
  FileDescriptor mFd;
};

// poll() that resumes after a signal with the time that is left; returns the number of ready
// descriptors, 0 on time-out, -1 on error.
int PollRetrying(std::span<pollfd> fds, std::chrono::milliseconds timeout);

} // namespace Norvane::Platform::Ipc
