#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace Norvane::Test {

// A client of the plug-in's local message channel: a sequenced-packet Unix-domain socket that
// carries one frame per message. Blocking calls, each bounded by a time-out.
class LocalSocketClient {
public:
  // Bounds only a failure: generous, so that a loaded sanitizer machine never reaches it.
  static constexpr std::chrono::milliseconds kDefaultTimeout{10000};

  LocalSocketClient() = default;
  explicit LocalSocketClient(const std::string& path) { Connect(path); }
  ~LocalSocketClient() { Close(); }
  LocalSocketClient(const LocalSocketClient&) = delete;
  LocalSocketClient& operator=(const LocalSocketClient&) = delete;
  LocalSocketClient(LocalSocketClient&& other) noexcept : mFd(other.mFd) { other.mFd = -1; }

  bool Connect(const std::string& path);
  bool IsConnected() const { return mFd >= 0; }
  int Fd() const { return mFd; }
  void Close();

  // Sends one frame; false when the socket refuses it (closed by the server, too large).
  bool Send(std::string_view frame);
  // The next frame, or nothing when none came in time or the server closed the connection.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout = kDefaultTimeout);
  // True when the server closes the connection in time without sending anything first.
  bool WaitForClose(std::chrono::milliseconds timeout = kDefaultTimeout);

  // A request frame: "source:<source>\n" [+ "reply:1\n"] + "message:<body>".
  static std::string Request(std::string_view source, std::string_view body, bool replyRequested);

private:
  int mFd = -1;
};

} // namespace Norvane::Test
