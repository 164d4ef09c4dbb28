#pragma once

#include "platform/ipc/LocalSocket.h"
#include "wrapperlib/src/Remote/ipc/IMessageServer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace Norvane::IPC {

// One slot of the server: waits to accept a client from the server's listening socket, reads its
// requests (one socket message each), calls the handler, writes the handler's reply and the
// server's notifications, and closes. Every operation runs on the server's thread under its
// sessions lock.
class NamedPipeSession : public IMessageServer::Session, public std::enable_shared_from_this<NamedPipeSession> {
public:
  enum class State : int32_t {
    Connecting = 0, // waits to accept a client
    Reading = 1,    // a client is connected; a request is awaited
    Writing = 2,    // a reply or a notification is being written
    Replied = 3,    // the last write is done; notifications may be written
    Closed = 4,     // no client
  };

  // Larger requests close the session unread.
  static constexpr std::size_t kMaxRequestSize = 64 * 1024;
  // Room for one reply of a few hundred kilobytes; the system caps what it grants.
  static constexpr int kSendBufferSize = 1 << 20;

  // Takes a client at once when one waits. The listener outlives the session.
  NamedPipeSession(uint64_t id, std::string channelName, IMessageServer::MessageHandler handler,
                   Platform::Ipc::ListeningSocket* listener);
  ~NamedPipeSession() override;

  bool Send(const std::string& reply) override;
  bool IsRemote() const override { return true; }
  std::string GetName() const override { return mPeerName; }
  int64_t GetId() const override { return static_cast<int64_t>(mId); }

  // Takes what the socket has ready (a client, a request, room to write).
  void CompleteIo();
  // Starts the write that the state calls for.
  void ProcessIo();
  // Writes a notification frame when the session is Replied; whether it was taken.
  bool SendNotification(const std::string& text);
  void Disconnect();

  State GetState() const { return mState; }
  // What the server polls for this session: the descriptor (the listener's while Connecting) and
  // the events; no events when Closed.
  int WaitedFd() const;
  short WaitedEvents() const;

private:
  void DispatchRequest();

  uint64_t mId;
  std::string mChannelName;
  std::string mPeerName;
  IMessageServer::MessageHandler mHandler;
  Platform::Ipc::ListeningSocket* mListener;
  Platform::Ipc::FileDescriptor mSocket;
  State mState = State::Closed;
  std::stringstream mReceived;
  bool mReplyRequested = false;
  std::string mWriteBuffer;
};

} // namespace Norvane::IPC
