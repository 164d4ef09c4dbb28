#include "tests/support/LocalSocketClient.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Norvane::Test {
namespace {

// Waits for input or hang-up; false on time-out.
bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
  pollfd entry{fd, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    const int result = poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
    if (result >= 0 || errno != EINTR)
      return result > 0;
  }
}

} // namespace

bool LocalSocketClient::Connect(const std::string& path) {
  Close();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path))
    return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  mFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (mFd < 0)
    return false;
  int result;
  do
    result = connect(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  while (result != 0 && errno == EINTR);
  if (result != 0)
    Close();
  return IsConnected();
}

void LocalSocketClient::Close() {
  if (mFd >= 0)
    close(mFd);
  mFd = -1;
}

bool LocalSocketClient::Send(std::string_view frame) {
  if (mFd < 0)
    return false;
  ssize_t sent;
  do
    sent = send(mFd, frame.data(), frame.size(), MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(frame.size());
}

std::optional<std::string> LocalSocketClient::Receive(std::chrono::milliseconds timeout) {
  if (mFd < 0 || !WaitReadable(mFd, timeout))
    return std::nullopt;
  char probe = 0;
  const ssize_t length = recv(mFd, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
  if (length <= 0) {
    if (length == 0)
      recv(mFd, &probe, 1, MSG_DONTWAIT); // consume an empty frame, if it was one
    return std::nullopt;
  }
  std::string frame(static_cast<std::size_t>(length), '\0');
  if (recv(mFd, frame.data(), frame.size(), MSG_DONTWAIT) != length)
    return std::nullopt;
  return frame;
}

bool LocalSocketClient::WaitForClose(std::chrono::milliseconds timeout) {
  if (mFd < 0 || !WaitReadable(mFd, timeout))
    return false;
  char probe = 0;
  const ssize_t length = recv(mFd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  return length == 0 || (length < 0 && errno == ECONNRESET);
}

std::string LocalSocketClient::Request(std::string_view source, std::string_view body, bool replyRequested) {
  std::string frame = "source:";
  frame.append(source).append("\n");
  if (replyRequested)
    frame.append("reply:1\n");
  frame.append("message:").append(body);
  return frame;
}

} // namespace Norvane::Test
