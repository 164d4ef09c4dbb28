#include "wrapperlib/src/Remote/ipc/NamedPipeSession.h"

#include "basictools/Log.h"
#include "wrapperlib/src/Remote/ipc/IPCMessage.h"

#include <poll.h>

namespace Norvane::IPC {
namespace {

constexpr const char* kLogCategory = "arc";

} // namespace

NamedPipeSession::NamedPipeSession(uint64_t id, std::string channelName, IMessageServer::MessageHandler handler,
                                   Platform::Ipc::ListeningSocket* listener)
    : mId(id), mChannelName(std::move(channelName)), mHandler(std::move(handler)), mListener(listener) {
  if (!mListener) {
    Disconnect();
    return;
  }
  // A client that is already waiting is taken now and served in the next cycle.
  mState = State::Connecting;
  CompleteIo();
}

NamedPipeSession::~NamedPipeSession() { Disconnect(); }

int NamedPipeSession::WaitedFd() const {
  if (mState == State::Connecting)
    return mListener ? mListener->Fd() : -1;
  return mSocket.Get();
}

short NamedPipeSession::WaitedEvents() const {
  switch (mState) {
  case State::Connecting:
  case State::Reading:
  case State::Replied:
    return POLLIN;
  case State::Writing:
    return POLLOUT;
  case State::Closed:
    break;
  }
  return 0;
}

void NamedPipeSession::CompleteIo() {
  using Platform::Ipc::SocketResult;
  switch (mState) {
  case State::Connecting: {
    std::string error;
    switch (mListener->Accept(mSocket, error)) {
    case SocketResult::Done:
      Platform::Ipc::SetSendBufferSize(mSocket.Get(), kSendBufferSize);
      mState = State::Reading;
      break;
    case SocketResult::WouldBlock:
      break;
    case SocketResult::Refused:
      NV_LOG(kLogCategory, LogWarning, "IPC ", mChannelName, ": ", error);
      Disconnect();
      break;
    default:
      NV_LOG(kLogCategory, LogError, "IPC ", mChannelName, ": ", error);
      Disconnect();
      break;
    }
    break;
  }
  case State::Reading:
  case State::Replied: {
    std::string message;
    switch (Platform::Ipc::ReceiveMessage(mSocket.Get(), kMaxRequestSize, message)) {
    case SocketResult::Done:
      mReceived.str(std::move(message));
      mReceived.clear();
      DispatchRequest();
      break;
    case SocketResult::WouldBlock:
      break;
    case SocketResult::TooLarge:
      NV_LOG(kLogCategory, LogWarning, "IPC ", mChannelName, ": request of session ", mId, " exceeds ",
             kMaxRequestSize, " bytes, session closed");
      Disconnect();
      break;
    default: // the client left, sent an empty message or the read failed
      Disconnect();
      break;
    }
    break;
  }
  case State::Writing:
  case State::Closed:
    break;
  }
}

void NamedPipeSession::ProcessIo() {
  if (mState != State::Writing)
    return;
  switch (Platform::Ipc::SendMessage(mSocket.Get(), mWriteBuffer)) {
  case Platform::Ipc::SocketResult::Done:
    mWriteBuffer.clear();
    mState = State::Replied;
    break;
  case Platform::Ipc::SocketResult::WouldBlock:
    break; // the client has not read yet: written when the socket has room
  case Platform::Ipc::SocketResult::TooLarge:
    NV_LOG(kLogCategory, LogWarning, "IPC ", mChannelName, ": frame of ", mWriteBuffer.size(),
           " bytes is too large for session ", mId, ", session closed");
    Disconnect();
    break;
  default:
    Disconnect();
    break;
  }
}

void NamedPipeSession::DispatchRequest() {
  bool notification = false;
  std::string source;
  if (!ParseMessageHeader(mReceived, source, mReplyRequested, notification)) {
    NV_LOG(kLogCategory, LogWarning, "IPC ", mChannelName, ": malformed request header from session ", mId,
           ", session closed");
    Disconnect();
    return;
  }
  mPeerName = source;
  // A notification from the client is handled like a message.
  if (mHandler) {
    std::string body = ReadMessageBody(mReceived);
    mHandler(shared_from_this(), body, mReplyRequested);
  }
  mReceived.clear();
  mReceived.str(std::string());
}

bool NamedPipeSession::Send(const std::string& reply) {
  if (!mReplyRequested)
    return false;
  mReplyRequested = false;
  mWriteBuffer = MakeReplyFrame(mChannelName, reply);
  mState = State::Writing;
  return true;
}

bool NamedPipeSession::SendNotification(const std::string& text) {
  if (mState != State::Replied)
    return false;
  // A request that arrives meanwhile stays in the socket and is read once this write is done, so
  // no reply is ever replaced by a notification.
  mWriteBuffer = MakeNotificationFrame(mChannelName, text);
  mState = State::Writing;
  ProcessIo();
  return true;
}

void NamedPipeSession::Disconnect() {
  mSocket.Reset();
  mState = State::Closed;
}

} // namespace Norvane::IPC
