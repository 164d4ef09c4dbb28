#include "tests/wrapperlib/Remote/ipc/IpcTestSupport.h"
#include "wrapperlib/src/Remote/ipc/IPCServer.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace Norvane::IPC::Test {
namespace {

using ::Norvane::Test::LocalSocketClient;
using namespace std::chrono_literals;

constexpr const char* kReplyPrefix = "source:Lumitone.control\nmessage:";
constexpr const char* kNotificationPrefix = "source:Lumitone.control\nnotif:";

using ServerLifeCycle = IpcServerTest;

TEST_F(ServerLifeCycle, ListensAfterStartAndKeepsASlotListeningAfterEachConnect) {
  StartServer();
  EXPECT_TRUE(mServer->IsRunning());
  EXPECT_TRUE(mServer->IsListening());
  EXPECT_EQ(mServer->CountConnectedSessions(), 0u);

  std::vector<std::unique_ptr<LocalSocketClient>> clients;
  for (uint32_t n = 1; n <= 4; ++n) {
    clients.push_back(AnsweredClient("c" + std::to_string(n)));
    EXPECT_TRUE(WaitUntil([&] { return mServer->CountConnectedSessions() == n; }));
    EXPECT_TRUE(mServer->IsListening());
  }
}

TEST_F(ServerLifeCycle, SecondStartKeepsTheFirstHandler) {
  StartServer();
  bool otherCalled = false;
  EXPECT_TRUE(mServer->Start([&](auto, std::string&, bool) { otherCalled = true; }));
  AnsweredClient("cli");
  EXPECT_EQ(mHandler.Count(), 1u);
  EXPECT_FALSE(otherCalled);
}

TEST_F(ServerLifeCycle, StopEndsEverythingAndARestartNumbersFromOne) {
  StartServer();
  auto client = AnsweredClient("cli");
  const auto session = LastSession();
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->GetId() == 1 || session->GetId() == 2);

  EXPECT_TRUE(mServer->Stop());
  EXPECT_FALSE(mServer->Stop());
  EXPECT_FALSE(mServer->IsRunning());
  EXPECT_TRUE(client->WaitForClose());
  mServer->Send(session, "late");
  mServer->PostLocalMessage("tool", "late");
  EXPECT_FALSE(mServer->HasPendingSends());

  ASSERT_TRUE(mServer->Start(mHandler.Handler()));
  EXPECT_EQ(mHandler.Count(), 1u) << "a message posted while stopped must not be delivered";
  AnsweredClient("again");
  const auto calls = mHandler.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].name, "again");
  EXPECT_TRUE(calls[1].id == 1 || calls[1].id == 2);
}

TEST_F(ServerLifeCycle, ThreadNameIsTakenOnlyBeforeStart) {
  mServer = std::make_unique<NamedPipeServer>(kChannel);
  mServer->SetThreadName("IPC server task");
  ASSERT_TRUE(mServer->Start(mHandler.Handler()));
  mServer->SetThreadName("ignored");
  AnsweredClient("a");
  mServer->Stop();
  ASSERT_TRUE(mServer->Start(mHandler.Handler()));
  AnsweredClient("b");
  const auto calls = mHandler.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].threadName, "IPC server task");
  EXPECT_EQ(calls[1].threadName, "IPC server task");
}

TEST_F(ServerLifeCycle, LocalMessageReachesTheHandlerWithADummySession) {
  StartServer();
  mServer->PostLocalMessage("tool", "help");
  ASSERT_TRUE(mHandler.WaitForCount(1));
  const auto call = mHandler.Calls()[0];
  EXPECT_FALSE(call.remote);
  EXPECT_EQ(call.name, "tool");
  EXPECT_EQ(call.id, -1);
  EXPECT_EQ(call.body, "help");
  EXPECT_FALSE(call.replyRequested);
  EXPECT_EQ(call.sendResults, std::vector<bool>{false});
}

TEST_F(ServerLifeCycle, FacadeForwardsAndStopsOnDestruction) {
  RecordingHandler handler;
  {
    IPCServer server(kChannel);
    ASSERT_TRUE(server.Start(handler.Handler()));
    EXPECT_TRUE(server.IsListening());
    LocalSocketClient client(SocketPath());
    client.Send(LocalSocketClient::Request("cli", "hi", true));
    EXPECT_EQ(client.Receive(), std::string(kReplyPrefix) + "re:hi");
    EXPECT_EQ(server.CountConnectedSessions(), 1u);
  }
  EXPECT_FALSE(std::filesystem::exists(SocketPath()));
}

using ServerRequests = IpcServerTest;

TEST_F(ServerRequests, RequestGetsOneReply) {
  mHandler.mReplies = [](const std::string&) { return std::vector<std::string>{"ok", "again"}; };
  StartServer();
  LocalSocketClient client(SocketPath());
  ASSERT_TRUE(client.Send("source:cli\nreply:1\nmessage:hi"));
  EXPECT_EQ(client.Receive(), std::string(kReplyPrefix) + "ok");
  EXPECT_EQ(client.Receive(150ms), std::nullopt);

  const auto call = mHandler.Calls().at(0);
  EXPECT_EQ(call.name, "cli");
  EXPECT_TRUE(call.id == 1 || call.id == 2);
  EXPECT_TRUE(call.remote);
  EXPECT_EQ(call.body, "hi");
  EXPECT_TRUE(call.replyRequested);
  EXPECT_EQ(call.sendResults, (std::vector<bool>{true, false}));
}

TEST_F(ServerRequests, WithoutAReplyLineNothingIsWrittenAndTheConnectionGoesOn) {
  StartServer();
  LocalSocketClient client(SocketPath());
  ASSERT_TRUE(client.Send("source:cli\nmessage:quiet"));
  ASSERT_TRUE(client.Send("source:cli\nnotif:ping"));
  ASSERT_TRUE(mHandler.WaitForCount(2));
  EXPECT_EQ(client.Receive(150ms), std::nullopt);
  ASSERT_TRUE(client.Send("source:cli\nreply:1\nmessage:loud"));
  EXPECT_EQ(client.Receive(), std::string(kReplyPrefix) + "re:loud");

  const auto calls = mHandler.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].body, "quiet");
  EXPECT_FALSE(calls[0].replyRequested);
  EXPECT_EQ(calls[0].sendResults, std::vector<bool>{false});
  EXPECT_EQ(calls[1].body, "ping");
  EXPECT_FALSE(calls[1].replyRequested);
}

TEST_F(ServerRequests, LargeReplyArrivesWhole) {
  const std::string big(100 * 1000, 'r');
  mHandler.mReplies = [&](const std::string&) { return std::vector<std::string>{big}; };
  StartServer();
  LocalSocketClient client(SocketPath());
  ASSERT_TRUE(client.Send(LocalSocketClient::Request("cli", "dump", true)));
  const auto frame = client.Receive();
  ASSERT_TRUE(frame);
  EXPECT_EQ(*frame, kReplyPrefix + big);
}

TEST_F(ServerRequests, ReplyLargerThanTheSocketTakesClosesOnlyThatSession) {
  mHandler.mReplies = [](const std::string& body) {
    return std::vector<std::string>{body == "huge" ? std::string(4 << 20, 'h') : "re:" + body};
  };
  StartServer();
  auto good = AnsweredClient("good");
  LocalSocketClient client(SocketPath());
  ASSERT_TRUE(client.Send(LocalSocketClient::Request("cli", "huge", true)));
  EXPECT_TRUE(client.WaitForClose(10s));
  ASSERT_TRUE(good->Send(LocalSocketClient::Request("good", "still", true)));
  EXPECT_EQ(good->Receive(), std::string(kReplyPrefix) + "re:still");
}

using ServerNotifications = IpcServerTest;

TEST_F(ServerNotifications, AnsweredSessionGetsTheNotification) {
  StartServer();
  auto client = AnsweredClient("cli");
  mServer->Send(LastSession(), "tick");
  EXPECT_EQ(client->Receive(), std::string(kNotificationPrefix) + "tick");
  EXPECT_TRUE(WaitUntil([&] { return !mServer->HasPendingSends(); }));
  // Reading goes on after a notification.
  ASSERT_TRUE(client->Send(LocalSocketClient::Request("cli", "next", true)));
  EXPECT_EQ(client->Receive(), std::string(kReplyPrefix) + "re:next");
}

TEST_F(ServerNotifications, SessionNotYetAnsweredGetsItAfterItsReply) {
  StartServer();
  LocalSocketClient client(SocketPath());
  ASSERT_TRUE(client.Send(LocalSocketClient::Request("cli", "quiet", false)));
  ASSERT_TRUE(mHandler.WaitForCount(1));
  mServer->Send(LastSession(), "tick");
  EXPECT_EQ(client.Receive(200ms), std::nullopt);
  EXPECT_TRUE(mServer->HasPendingSends());

  ASSERT_TRUE(client.Send(LocalSocketClient::Request("cli", "loud", true)));
  EXPECT_EQ(client.Receive(), std::string(kReplyPrefix) + "re:loud");
  EXPECT_EQ(client.Receive(), std::string(kNotificationPrefix) + "tick");
  EXPECT_TRUE(WaitUntil([&] { return !mServer->HasPendingSends(); }));
}

TEST_F(ServerNotifications, DepartedClientsNotificationIsDropped) {
  StartServer();
  auto client = AnsweredClient("cli");
  const auto session = LastSession();
  client->Close();
  mServer->Send(session, "tick");
  EXPECT_TRUE(WaitUntil([&] { return !mServer->HasPendingSends(); }));
  EXPECT_TRUE(WaitUntil([&] { return mServer->CountConnectedSessions() == 0; }));
}

TEST_F(ServerNotifications, RequestDuringNotificationsKeepsItsReply) {
  StartServer();
  auto client = AnsweredClient("cli");
  const auto session = LastSession();
  constexpr int kCount = 30;
  for (int n = 0; n < kCount; ++n)
    mServer->Send(session, "n" + std::to_string(n));
  ASSERT_TRUE(client->Send(LocalSocketClient::Request("cli", "q", true)));

  std::vector<std::string> notifications;
  int replies = 0;
  while (auto frame = client->Receive()) {
    if (*frame == std::string(kReplyPrefix) + "re:q")
      ++replies;
    else
      notifications.push_back(frame->substr(std::string(kNotificationPrefix).size()));
    if (replies == 1 && notifications.size() == kCount)
      break;
  }
  EXPECT_EQ(replies, 1);
  ASSERT_EQ(notifications.size(), static_cast<std::size_t>(kCount));
  for (int n = 0; n < kCount; ++n)
    EXPECT_EQ(notifications[static_cast<std::size_t>(n)], "n" + std::to_string(n));
}

using ServerFailures = IpcServerTest;

TEST_F(ServerFailures, ThrowingHandlerEndsTheTaskAndStopSwallowsIt) {
  std::atomic<bool> thrown{false};
  mHandler.mReplies = [&](const std::string& body) -> std::vector<std::string> {
    if (body == "boom") {
      thrown = true;
      throw std::runtime_error("handler failed");
    }
    return {"re:" + body};
  };
  StartServer();
  auto good = AnsweredClient("good");
  LocalSocketClient client(SocketPath());
  ASSERT_TRUE(client.Send(LocalSocketClient::Request("cli", "boom", true)));
  // The task is inside the throwing call from here on: the good client's request cannot be
  // served before it, whatever the scheduling.
  ASSERT_TRUE(WaitUntil([&] { return thrown.load(); }));
  EXPECT_EQ(client.Receive(200ms), std::nullopt);
  ASSERT_TRUE(good->Send(LocalSocketClient::Request("good", "after", true)));
  EXPECT_EQ(good->Receive(200ms), std::nullopt);
  EXPECT_TRUE(mServer->IsRunning());
  EXPECT_TRUE(mServer->Stop());
  EXPECT_FALSE(mServer->IsRunning());
}

TEST_F(ServerFailures, EmptyHandlerDropsRequests) {
  mServer = std::make_unique<NamedPipeServer>(kChannel);
  ASSERT_TRUE(mServer->Start(nullptr));
  LocalSocketClient client(SocketPath());
  ASSERT_TRUE(client.Send(LocalSocketClient::Request("cli", "hi", true)));
  ASSERT_TRUE(client.Send(LocalSocketClient::Request("cli", "hi", true)));
  EXPECT_EQ(client.Receive(200ms), std::nullopt);
  // The requests wait in the socket before the server may have accepted the connection.
  EXPECT_TRUE(WaitUntil([&] { return mServer->CountConnectedSessions() == 1; }));
}

// Owners and other threads use the server while clients talk; run under ThreadSanitizer too.
TEST_F(ServerFailures, ConcurrentCallersWhileClientsTalk) {
  StartServer();
  constexpr int kClients = 4;
  constexpr int kRounds = 40;
  std::vector<std::unique_ptr<LocalSocketClient>> clients;
  std::vector<std::weak_ptr<IMessageServer::Session>> sessions;
  for (int c = 0; c < kClients; ++c) {
    clients.push_back(AnsweredClient("c" + std::to_string(c)));
    sessions.push_back(LastSession());
  }

  std::atomic<bool> done{false};
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t)
    callers.emplace_back([&, t] {
      for (int n = 0; n < 2000 && !done; ++n) {
        mServer->Send(sessions[static_cast<std::size_t>(n % kClients)], "tick");
        mServer->PostLocalMessage("tool" + std::to_string(t), "m");
        (void)mServer->CountConnectedSessions();
        (void)mServer->HasPendingSends();
        (void)mServer->IsListening();
        std::this_thread::yield();
      }
    });

  std::vector<std::thread> talkers;
  std::atomic<int> replies{0};
  for (int c = 0; c < kClients; ++c)
    talkers.emplace_back([&, c] {
      auto& client = *clients[static_cast<std::size_t>(c)];
      for (int r = 0; r < kRounds; ++r) {
        const std::string body = "r" + std::to_string(r);
        if (!client.Send(LocalSocketClient::Request("c", body, true)))
          return;
        while (auto frame = client.Receive())
          if (*frame == std::string(kReplyPrefix) + "re:" + body) {
            ++replies;
            break;
          }
      }
    });
  for (auto& t : talkers)
    t.join();
  done = true;
  for (auto& t : callers)
    t.join();
  EXPECT_EQ(replies, kClients * kRounds);
  EXPECT_TRUE(mServer->Stop());
}

} // namespace
} // namespace Norvane::IPC::Test
