#pragma once

#include "platform/ipc/LocalSocket.h"
#include "platform/ipc/WakeEvent.h"
#include "wrapperlib/src/Remote/ipc/IMessageServer.h"
#include "wrapperlib/src/Remote/ipc/NamedPipeSession.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::IPC {

// The message server on a Unix-domain socket named after the channel in the user's runtime
// folder. One task accepts up to 64 clients, reads their requests, calls the handler, writes
// replies and queued notifications and passes local messages to the same handler.
class NamedPipeServer : public IMessageServer {
public:
  static constexpr std::size_t kMaxSlots = 64;
  // A client that never reads must not make its queue grow without end: beyond this many
  // waiting notifications its oldest is dropped.
  static constexpr std::size_t kMaxPendingSendsPerSession = 64;
  static constexpr std::chrono::milliseconds kCycleTimeout{50};

  explicit NamedPipeServer(std::string name);
  ~NamedPipeServer() override;

  void SetThreadName(const std::string& name) override;
  // False when the task ended before it could serve (no socket could be made).
  bool Start(MessageHandler handler) override;
  bool IsRunning() override;
  bool Stop() override;
  void Send(std::weak_ptr<Session> session, const std::string& text) override;
  bool HasPendingSends() override;
  bool IsListening() override;
  uint32_t CountConnectedSessions() override;
  void PostLocalMessage(const std::string& source, const std::string& text) override;

  // Notifications waiting in the queue, all sessions together.
  std::size_t CountPendingSends();

private:
  void RunServerLoop();
  void CreateListeningInstances();
  void CreateListeningInstance();
  void FlushPendingSends();
  bool DeliverPendingSend(const std::weak_ptr<Session>& session, const std::string& text);
  void HandleLocalMessages();
  void WaitAndServeOne();
  void CloseSessions();

  std::string mThreadName;
  MessageHandler mHandler;
  std::vector<std::shared_ptr<NamedPipeSession>> mSessions;
  std::mutex mSessionsMutex;
  int32_t mInstancesToCreate = 2;
  // Stands for the pipe name: every Connecting session accepts from it.
  std::unique_ptr<Platform::Ipc::ListeningSocket> mListener;
  std::list<std::pair<std::weak_ptr<Session>, std::string>> mPendingSends;
  std::mutex mPendingSendsMutex;
  std::deque<std::pair<std::string, std::string>> mLocalMessages;
  std::mutex mLocalMessagesMutex;
  std::atomic<bool> mStopRequested{false};
  std::future<void> mTask;
  // mTask holds a result not yet retrieved; read by any thread, mTask itself only by the owner's.
  std::atomic<bool> mTaskActive{false};
  std::atomic<bool> mRunning{false};
  uint64_t mSessionCounter = 0;
  // Ends the task's wait early for Send, PostLocalMessage and Stop.
  Platform::Ipc::WakeEvent mWakeEvent;
};

} // namespace Norvane::IPC
