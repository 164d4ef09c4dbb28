#include "wrapperlib/src/Remote/ipc/NamedPipeServer.h"

#include "basictools/Log.h"
#include "platform/ipc/RuntimeFolder.h"
#include "platform/os/Threads.h"
#include "wrapperlib/src/Remote/ipc/IPCMessage.h"

#include <algorithm>
#include <exception>
#include <poll.h>

namespace Norvane::IPC {
namespace {

constexpr const char* kLogCategory = "arc";
constexpr int32_t kInitialInstances = 2;
constexpr auto kStartPoll = std::chrono::milliseconds(5);

bool IsSameSession(const std::weak_ptr<IMessageServer::Session>& a, const std::weak_ptr<IMessageServer::Session>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

NamedPipeServer::NamedPipeServer(std::string name) : IMessageServer(std::move(name)) { mSessions.reserve(5); }

NamedPipeServer::~NamedPipeServer() { Stop(); }

void NamedPipeServer::SetThreadName(const std::string& name) {
  if (!IsRunning())
    mThreadName = name;
}

bool NamedPipeServer::Start(MessageHandler handler) {
  if (IsRunning())
    return true;
  CloseSessions();
  mRunning = false;
  {
    std::lock_guard<std::mutex> lock(mSessionsMutex);
    mInstancesToCreate = kInitialInstances;
  }
  mStopRequested = false;
  mHandler = std::move(handler);
  mSessionCounter = 0;
  mWakeEvent.Clear();

  mTask = std::async(std::launch::async, [this] { RunServerLoop(); });
  mTaskActive = true;
  while (!mRunning) {
    if (mTask.wait_for(kStartPoll) != std::future_status::ready || mRunning)
      continue;
    // The task ended before it could serve: it logged why.
    try {
      mTask.get();
    } catch (const std::exception& e) {
      NV_LOG(kLogCategory, LogError, "IPC ", mName, ": server task failed: ", e.what());
    } catch (...) {
      NV_LOG(kLogCategory, LogError, "IPC ", mName, ": server task failed");
    }
    mTaskActive = false;
    return false;
  }
  return true;
}

bool NamedPipeServer::IsRunning() { return mTaskActive; }

bool NamedPipeServer::Stop() {
  mStopRequested = true;
  mWakeEvent.Signal();
  if (mTaskActive) {
    try {
      mTask.get();
    } catch (...) {
      // The handler's exception ended the task; stopping is all that is left to do.
    }
    mTaskActive = false;
  }
  CloseSessions();
  {
    std::lock_guard<std::mutex> lock(mPendingSendsMutex);
    mPendingSends.clear();
  }
  return mRunning.exchange(false);
}

void NamedPipeServer::Send(std::weak_ptr<Session> session, const std::string& text) {
  if (!IsRunning() || session.expired())
    return;
  {
    std::lock_guard<std::mutex> lock(mPendingSendsMutex);
    std::size_t queued = 0;
    auto oldest = mPendingSends.end();
    for (auto it = mPendingSends.begin(); it != mPendingSends.end(); ++it) {
      if (!IsSameSession(it->first, session))
        continue;
      if (queued++ == 0)
        oldest = it;
    }
    if (queued >= kMaxPendingSendsPerSession) {
      NV_LOG(kLogCategory, LogDebug, "IPC ", mName, ": notification queue of a session is full, oldest dropped");
      mPendingSends.erase(oldest);
    }
    mPendingSends.emplace_back(std::move(session), text);
  }
  mWakeEvent.Signal();
}

bool NamedPipeServer::HasPendingSends() {
  std::lock_guard<std::mutex> lock(mPendingSendsMutex);
  return !mPendingSends.empty();
}

std::size_t NamedPipeServer::CountPendingSends() {
  std::lock_guard<std::mutex> lock(mPendingSendsMutex);
  return mPendingSends.size();
}

bool NamedPipeServer::IsListening() {
  std::lock_guard<std::mutex> lock(mSessionsMutex);
  if (!mListener)
    return false;
  return mInstancesToCreate > 0 || std::any_of(mSessions.begin(), mSessions.end(), [](const auto& session) {
           return session && session->GetState() == NamedPipeSession::State::Connecting;
         });
}

uint32_t NamedPipeServer::CountConnectedSessions() {
  std::lock_guard<std::mutex> lock(mSessionsMutex);
  uint32_t count = 0;
  for (const auto& session : mSessions) {
    if (!session)
      continue;
    const auto state = session->GetState();
    if (state == NamedPipeSession::State::Reading || state == NamedPipeSession::State::Writing ||
        state == NamedPipeSession::State::Replied)
      ++count;
  }
  return count;
}

void NamedPipeServer::PostLocalMessage(const std::string& source, const std::string& text) {
  if (!IsRunning())
    return;
  {
    std::lock_guard<std::mutex> lock(mLocalMessagesMutex);
    mLocalMessages.emplace_back(source, text);
  }
  mWakeEvent.Signal();
}

void NamedPipeServer::RunServerLoop() {
  if (!mThreadName.empty())
    Platform::SetCurrentThreadName(mThreadName);

  std::string error;
  const auto path = Platform::Ipc::GetSocketPath(MakePipeName(mName), error);
  auto listener = path ? Platform::Ipc::ListeningSocket::Create(*path, error) : nullptr;
  if (!listener) {
    NV_LOG(kLogCategory, LogError, "IPC ", mName, ": no socket: ", error);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mSessionsMutex);
    mListener = std::move(listener);
  }
  CreateListeningInstances();
  mRunning = true;

  while (!mStopRequested) {
    CreateListeningInstances();
    FlushPendingSends();
    HandleLocalMessages();
    WaitAndServeOne();
  }

  FlushPendingSends();
  CloseSessions();
}

void NamedPipeServer::CloseSessions() {
  std::lock_guard<std::mutex> lock(mSessionsMutex);
  // A handler may still hold a session: its client is let go all the same.
  for (const auto& session : mSessions)
    if (session)
      session->Disconnect();
  mSessions.clear();
  mListener.reset();
}

void NamedPipeServer::CreateListeningInstances() {
  std::lock_guard<std::mutex> lock(mSessionsMutex);
  for (int32_t count = mInstancesToCreate; count > 0; --count)
    CreateListeningInstance();
}

void NamedPipeServer::CreateListeningInstance() {
  auto free = std::find_if(mSessions.begin(), mSessions.end(), [](const auto& session) {
    return !session || session->GetState() == NamedPipeSession::State::Closed;
  });
  std::shared_ptr<NamedPipeSession> session;
  if (free != mSessions.end()) {
    session = std::make_shared<NamedPipeSession>(++mSessionCounter, mName, mHandler, mListener.get());
    *free = session;
  } else if (mSessions.size() < kMaxSlots) {
    session = std::make_shared<NamedPipeSession>(++mSessionCounter, mName, mHandler, mListener.get());
    mSessions.push_back(session);
  } else {
    return;
  }
  // A session that took a waiting client, or failed, leaves the count: another one is tried.
  if (session->GetState() == NamedPipeSession::State::Connecting)
    --mInstancesToCreate;
}

void NamedPipeServer::FlushPendingSends() {
  std::lock_guard<std::mutex> lock(mPendingSendsMutex);
  for (auto it = mPendingSends.begin(); it != mPendingSends.end();) {
    if (DeliverPendingSend(it->first, it->second))
      it = mPendingSends.erase(it);
    else
      ++it;
  }
}

bool NamedPipeServer::DeliverPendingSend(const std::weak_ptr<Session>& weak, const std::string& text) {
  std::lock_guard<std::mutex> lock(mSessionsMutex);
  auto session = std::dynamic_pointer_cast<NamedPipeSession>(weak.lock());
  if (!session || !session->IsRemote())
    return true;
  if (std::find(mSessions.begin(), mSessions.end(), session) == mSessions.end())
    return true;
  switch (session->GetState()) {
  case NamedPipeSession::State::Closed:
    return true;
  case NamedPipeSession::State::Replied:
    return session->SendNotification(text);
  default:
    return false;
  }
}

void NamedPipeServer::HandleLocalMessages() {
  std::lock_guard<std::mutex> lock(mLocalMessagesMutex);
  for (auto& [source, text] : mLocalMessages)
    mHandler(std::make_shared<DummySession>(source), text, false);
  mLocalMessages.clear();
}

void NamedPipeServer::WaitAndServeOne() {
  // Slot 0 of the poll set is the wake event, slot 1 the listener, then one per session socket.
  std::vector<pollfd> fds;
  std::vector<int> pollIndex; // per session slot: its entry in fds, -1 when it waits for nothing
  {
    std::lock_guard<std::mutex> lock(mSessionsMutex);
    fds.reserve(mSessions.size() + 2);
    fds.push_back({mWakeEvent.Fd(), POLLIN, 0});
    fds.push_back({mListener ? mListener->Fd() : -1, POLLIN, 0});
    pollIndex.assign(mSessions.size(), -1);
    for (std::size_t i = 0; i < mSessions.size(); ++i) {
      const auto& session = mSessions[i];
      if (!session || session->GetState() == NamedPipeSession::State::Closed)
        continue;
      if (session->GetState() == NamedPipeSession::State::Connecting) {
        pollIndex[i] = 1;
        continue;
      }
      pollIndex[i] = static_cast<int>(fds.size());
      fds.push_back({session->WaitedFd(), session->WaitedEvents(), 0});
    }
  }

  if (Platform::Ipc::PollRetrying(fds, kCycleTimeout) <= 0)
    return;
  if (fds[0].revents != 0)
    mWakeEvent.Clear();

  // One session per cycle, the lowest ready slot first; the others stay ready for the next cycles.
  std::lock_guard<std::mutex> lock(mSessionsMutex);
  for (std::size_t i = 0; i < pollIndex.size() && i < mSessions.size(); ++i) {
    if (pollIndex[i] < 0 || fds[static_cast<std::size_t>(pollIndex[i])].revents == 0)
      continue;
    std::shared_ptr<NamedPipeSession> session = mSessions[i];
    const auto noted = session->GetState();
    if (noted != NamedPipeSession::State::Closed)
      session->CompleteIo();
    if (session->GetState() != NamedPipeSession::State::Closed)
      session->ProcessIo();
    if (noted == NamedPipeSession::State::Connecting && session->GetState() != NamedPipeSession::State::Connecting)
      ++mInstancesToCreate;
    return;
  }

  // Every slot holds a client: the one that waits is told at once by closing its connection.
  // With a slot still free, the next cycle puts a listening session into it instead.
  const bool full = mSessions.size() >= kMaxSlots && std::none_of(mSessions.begin(), mSessions.end(), [](const auto& s) {
                      return !s || s->GetState() == NamedPipeSession::State::Closed;
                    });
  if (fds[1].revents != 0 && mListener && full) {
    Platform::Ipc::FileDescriptor peer;
    std::string error;
    if (mListener->Accept(peer, error) != Platform::Ipc::SocketResult::WouldBlock)
      NV_LOG(kLogCategory, LogWarning, "IPC ", mName, ": all ", kMaxSlots, " sessions are in use, client refused");
  }
}

} // namespace Norvane::IPC
