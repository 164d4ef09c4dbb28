#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Norvane::Platform::Ipc {

// An owned file descriptor, closed on destruction.
class FileDescriptor {
public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : mFd(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : mFd(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return mFd; }
  bool IsValid() const { return mFd >= 0; }
  int Release();
  void Reset(int fd = -1);

private:
  int mFd = -1;
};

// Outcome of one non-blocking socket operation.
enum class SocketResult {
  Done,
  WouldBlock, // nothing to take or no room yet: wait for readiness
  PeerGone,   // end of stream or a zero-length message
  TooLarge,   // a message above the caller's limit (left unread) or above the socket's largest
  Refused,    // an accepted peer of another user: already closed
  Failed,
};

// The listening end of a sequenced-packet Unix-domain socket: one frame per message, created
// non-blocking and close-on-exec, its file made 0600 from the start. A stale file at the path (a
// socket that refuses connections) is replaced; a live server's socket or any other file is left
// alone. The destructor removes the file only when it is still the one this object bound.
class ListeningSocket {
public:
  // Nothing, with the reason in `error`, when the socket cannot be made.
  static std::unique_ptr<ListeningSocket> Create(const std::string& path, std::string& error);
  ~ListeningSocket();
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;

  int Fd() const { return mSocket.Get(); }
  const std::string& Path() const { return mPath; }

  // Takes the next waiting peer (non-blocking, close-on-exec). A peer whose uid is not
  // ExpectedPeerUid() is closed before anything is read from it (Refused, reason in `error`).
  SocketResult Accept(FileDescriptor& peer, std::string& error);

private:
  ListeningSocket(FileDescriptor socket, std::string path, dev_t device, ino_t inode);

  FileDescriptor mSocket;
  std::string mPath;
  dev_t mDevice;
  ino_t mInode;
};

// Connects a non-blocking sequenced-packet client socket to `path` (for probes and clients).
SocketResult ConnectLocalSocket(const std::string& path, FileDescriptor& socket, std::string& error);

// Reads one whole message. Its length is peeked first: a message above `limit` is left unread
// (TooLarge), so nothing of its size is ever allocated.
SocketResult ReceiveMessage(int fd, std::size_t limit, std::string& message);

// Writes one whole message without raising SIGPIPE. WouldBlock while the peer's queue is full.
SocketResult SendMessage(int fd, std::string_view message);

// Asks for a send buffer of `bytes` (the system may cap it).
void SetSendBufferSize(int fd, int bytes);

} // namespace Norvane::Platform::Ipc
