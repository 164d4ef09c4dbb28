#include "platform/ipc/LocalSocket.h"

#include "platform/ipc/RuntimeFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Norvane::Platform::Ipc {
namespace {

constexpr int kListenBacklog = 16;

std::string ErrnoText(int error) { return std::strerror(error); }

bool MakeAddress(const std::string& path, sockaddr_un& address, std::string& error) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    error = "socket path does not fit a socket address: " + path;
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

FileDescriptor NewSocket() {
  return FileDescriptor(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

int BindRetrying(int fd, const sockaddr_un& address) {
  int result;
  do
    result = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  while (result != 0 && errno == EINTR);
  return result;
}

// A socket file that refuses connections is what a crashed server leaves behind.
bool IsStaleSocket(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
    return false;
  FileDescriptor probe;
  std::string ignored;
  return ConnectLocalSocket(path, probe, ignored) == SocketResult::PeerGone;
}

} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other)
    Reset(other.Release());
  return *this;
}

int FileDescriptor::Release() {
  const int fd = mFd;
  mFd = -1;
  return fd;
}

void FileDescriptor::Reset(int fd) {
  if (mFd >= 0)
    close(mFd); // never retried: Linux releases the descriptor even when close is interrupted
  mFd = fd;
}

std::unique_ptr<ListeningSocket> ListeningSocket::Create(const std::string& path, std::string& error) {
  sockaddr_un address;
  if (!MakeAddress(path, address, error))
    return nullptr;

  FileDescriptor socket = NewSocket();
  if (!socket.IsValid()) {
    error = "cannot create a socket: " + ErrnoText(errno);
    return nullptr;
  }
  // The file takes the socket's mode when bind creates it: private from the start, while the
  // process-wide umask shared with the host stays as it is.
  if (fchmod(socket.Get(), 0600) != 0) {
    error = "cannot set the socket's mode: " + ErrnoText(errno);
    return nullptr;
  }
  if (BindRetrying(socket.Get(), address) != 0) {
    if (errno != EADDRINUSE) {
      error = "cannot bind " + path + ": " + ErrnoText(errno);
      return nullptr;
    }
    if (!IsStaleSocket(path)) {
      error = path + " is in use by a running server or is not a socket";
      return nullptr;
    }
    unlink(path.c_str());
    if (BindRetrying(socket.Get(), address) != 0) {
      error = "cannot bind " + path + ": " + ErrnoText(errno);
      return nullptr;
    }
  }

  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
    error = "the socket file " + path + " vanished after bind";
    return nullptr;
  }
  // From here the destructor removes the file.
  auto created = std::unique_ptr<ListeningSocket>(new ListeningSocket(std::move(socket), path, info.st_dev, info.st_ino));
  if ((info.st_mode & 0777) != 0600 || info.st_uid != geteuid()) {
    error = "the socket file " + path + " is not private (mode must be 0600)";
    return nullptr;
  }
  if (listen(created->Fd(), kListenBacklog) != 0) {
    error = "cannot listen on " + path + ": " + ErrnoText(errno);
    return nullptr;
  }
  return created;
}

ListeningSocket::ListeningSocket(FileDescriptor socket, std::string path, dev_t device, ino_t inode)
    : mSocket(std::move(socket)), mPath(std::move(path)), mDevice(device), mInode(inode) {}

ListeningSocket::~ListeningSocket() {
  // Another server may have replaced the file meanwhile: remove only our own.
  struct stat info {};
  if (lstat(mPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == mDevice && info.st_ino == mInode)
    unlink(mPath.c_str());
}

SocketResult ListeningSocket::Accept(FileDescriptor& peer, std::string& error) {
  int fd;
  do
    fd = accept4(mSocket.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A peer that gave up while waiting is not an error of the listener.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
      return SocketResult::WouldBlock;
    error = "accept failed: " + ErrnoText(errno);
    return SocketResult::Failed;
  }
  FileDescriptor accepted(fd);
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    error = "cannot read the peer's credentials: " + ErrnoText(errno);
    return SocketResult::Refused;
  }
  if (credentials.uid != ExpectedPeerUid()) {
    error = "peer of uid " + std::to_string(credentials.uid) + " (pid " + std::to_string(credentials.pid) + ") refused";
    return SocketResult::Refused;
  }
  peer = std::move(accepted);
  return SocketResult::Done;
}

SocketResult ConnectLocalSocket(const std::string& path, FileDescriptor& socket, std::string& error) {
  sockaddr_un address;
  if (!MakeAddress(path, address, error))
    return SocketResult::Failed;
  FileDescriptor client = NewSocket();
  if (!client.IsValid()) {
    error = "cannot create a socket: " + ErrnoText(errno);
    return SocketResult::Failed;
  }
  int result;
  do
    result = connect(client.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  while (result != 0 && errno == EINTR);
  if (result != 0) {
    error = "cannot connect to " + path + ": " + ErrnoText(errno);
    if (errno == ECONNREFUSED)
      return SocketResult::PeerGone;
    if (errno == EAGAIN)
      return SocketResult::WouldBlock; // a live server whose backlog is full
    return SocketResult::Failed;
  }
  socket = std::move(client);
  return SocketResult::Done;
}

SocketResult ReceiveMessage(int fd, std::size_t limit, std::string& message) {
  char probe = 0;
  ssize_t length;
  do
    length = recv(fd, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
  while (length < 0 && errno == EINTR);
  if (length < 0)
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? SocketResult::WouldBlock : SocketResult::Failed;
  if (length == 0)
    return SocketResult::PeerGone;
  if (static_cast<std::size_t>(length) > limit)
    return SocketResult::TooLarge;

  message.resize(static_cast<std::size_t>(length));
  ssize_t received;
  do
    received = recv(fd, message.data(), message.size(), MSG_DONTWAIT);
  while (received < 0 && errno == EINTR);
  if (received != length) {
    message.clear();
    return received == 0 ? SocketResult::PeerGone : SocketResult::Failed;
  }
  return SocketResult::Done;
}

SocketResult SendMessage(int fd, std::string_view message) {
  ssize_t sent;
  do
    sent = send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return SocketResult::WouldBlock;
    if (errno == EMSGSIZE)
      return SocketResult::TooLarge;
    if (errno == EPIPE || errno == ECONNRESET)
      return SocketResult::PeerGone;
    return SocketResult::Failed;
  }
  // A sequenced packet goes whole or not at all; anything short is a failed write.
  return static_cast<std::size_t>(sent) == message.size() ? SocketResult::Done : SocketResult::Failed;
}

void SetSendBufferSize(int fd, int bytes) { setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes)); }

} // namespace Norvane::Platform::Ipc
