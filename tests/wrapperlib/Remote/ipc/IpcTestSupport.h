#pragma once

#include "platform/ipc/RuntimeFolder.h"
#include "platform/os/Threads.h"
#include "tests/support/LocalSocketClient.h"
#include "tests/support/TempDir.h"
#include "wrapperlib/src/Remote/ipc/NamedPipeServer.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <algorithm>

#include <gtest/gtest.h>

namespace Norvane::IPC::Test {

inline constexpr const char* kChannel = "Lumitone.control";

// Polls the condition until it holds or the deadline passes (which only bounds a failure).
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What the handler saw of one call.
struct HandlerCall {
  std::string name;
  int64_t id = 0;
  bool remote = false;
  std::string body;
  bool replyRequested = false;
  std::vector<bool> sendResults; // of the replies the handler tried
  std::weak_ptr<IMessageServer::Session> session;
  std::string threadName;
};

// A handler that records its calls and answers with the replies that `mReplies` gives for a body.
class RecordingHandler {
public:
  std::function<std::vector<std::string>(const std::string& body)> mReplies = [](const std::string& body) {
    return std::vector<std::string>{"re:" + body};
  };

  IMessageServer::MessageHandler Handler() {
    return [this](std::shared_ptr<IMessageServer::Session> session, std::string& message, bool replyRequested) {
      HandlerCall call{session->GetName(), session->GetId(), session->IsRemote(), message, replyRequested, {},
                       session, CurrentThreadName()};
      for (const auto& reply : mReplies(message))
        call.sendResults.push_back(session->Send(reply));
      std::lock_guard<std::mutex> lock(mMutex);
      mCalls.push_back(std::move(call));
    };
  }

  std::vector<HandlerCall> Calls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }
  std::size_t Count() const { return Calls().size(); }
  bool WaitForCount(std::size_t count) const {
    return WaitUntil([&] { return Count() >= count; });
  }

private:
  static std::string CurrentThreadName() { return Platform::GetCurrentThreadName(); }

  mutable std::mutex mMutex;
  std::vector<HandlerCall> mCalls;
};

// A private runtime folder for each test and a server on the console's channel in it.
class IpcServerTest : public ::testing::Test {
protected:
  void SetUp() override { setenv("XDG_RUNTIME_DIR", mRuntime.Path().c_str(), 1); }
  void TearDown() override {
    mServer.reset();
    unsetenv("XDG_RUNTIME_DIR");
    Platform::Ipc::SetExpectedPeerUidOverride(std::nullopt);
  }

  std::string SocketPath() const { return mRuntime / (std::string("Norvane.") + kChannel); }

  // Starts the server with the recording handler.
  void StartServer() {
    mServer = std::make_unique<NamedPipeServer>(kChannel);
    ASSERT_TRUE(mServer->Start(mHandler.Handler()));
  }

  // A connected client that has been answered once, so that it can take notifications.
  std::unique_ptr<::Norvane::Test::LocalSocketClient> AnsweredClient(const std::string& source) {
    auto client = std::make_unique<::Norvane::Test::LocalSocketClient>(SocketPath());
    EXPECT_TRUE(client->IsConnected());
    client->Send(::Norvane::Test::LocalSocketClient::Request(source, "hello", true));
    EXPECT_EQ(client->Receive(), "source:Lumitone.control\nmessage:re:hello");
    return client;
  }

  std::shared_ptr<IMessageServer::Session> LastSession() const {
    auto calls = mHandler.Calls();
    return calls.empty() ? nullptr : calls.back().session.lock();
  }

  ::Norvane::Test::TempDir mRuntime;
  RecordingHandler mHandler;
  std::unique_ptr<NamedPipeServer> mServer;
};

} // namespace Norvane::IPC::Test
