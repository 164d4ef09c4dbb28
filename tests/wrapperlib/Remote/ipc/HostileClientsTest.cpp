#include "platform/ipc/LocalSocket.h"
#include "tests/support/AllocationCounter.h"
#include "tests/wrapperlib/Remote/ipc/IpcTestSupport.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Norvane::IPC::Test {
namespace {

using ::Norvane::Test::LocalSocketClient;
using namespace std::chrono_literals;

constexpr const char* kReplyPrefix = "source:Lumitone.control\nmessage:";
constexpr std::size_t kLimit = NamedPipeSession::kMaxRequestSize;

// A request frame of exactly `size` bytes.
std::string RequestOfSize(std::size_t size) {
  std::string frame = LocalSocketClient::Request("cli", "", true);
  frame.resize(size, 'x');
  return frame;
}

// Every hostile client runs while a well-behaved one keeps getting replies.
class HostileClients : public IpcServerTest {
protected:
  void SetUp() override {
    IpcServerTest::SetUp();
    StartServer();
    mGood = AnsweredClient("good");
  }

  void ExpectGoodClientServed() {
    const std::string body = "ping" + std::to_string(++mPings);
    ASSERT_TRUE(mGood->Send(LocalSocketClient::Request("good", body, true)));
    auto frame = mGood->Receive();
    while (frame && frame->rfind(kReplyPrefix, 0) != 0)
      frame = mGood->Receive(); // skip notifications
    EXPECT_EQ(frame, std::string(kReplyPrefix) + "re:" + body);
  }

  std::size_t CallsFrom(const std::string& name) const {
    const auto calls = mHandler.Calls();
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const HandlerCall& c) { return c.name == name; }));
  }

  std::unique_ptr<LocalSocketClient> mGood;
  int mPings = 0;
};

TEST_F(HostileClients, BadFramesCloseTheSessionWithoutCallingTheHandler) {
  const struct {
    const char* what;
    std::string frame;
  } cases[] = {
      {"malformed header", "source:remote\nhello"},
      {"cut header", "source:remote\nrepl"},
      {"zero-length message", ""},
      {"one byte over the limit", RequestOfSize(kLimit + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t callsBefore = mHandler.Count();
    LocalSocketClient client(SocketPath());
    ASSERT_TRUE(client.Send(c.frame));
    EXPECT_TRUE(client.WaitForClose());
    ExpectGoodClientServed();
    EXPECT_EQ(mHandler.Count(), callsBefore + 1) << "only the good client's request is handled";
  }
}

TEST_F(HostileClients, RequestAtTheLimitIsServed) {
  LocalSocketClient client(SocketPath());
  ASSERT_TRUE(client.Send(RequestOfSize(kLimit)));
  const auto frame = client.Receive();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->size(), std::string(kReplyPrefix).size() + 3 + kLimit - LocalSocketClient::Request("cli", "", true).size());
  ExpectGoodClientServed();
}

TEST(LocalSocketMessages, OversizedMessageIsLeftUnreadAndNothingOfItsSizeIsAllocated) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  Platform::Ipc::FileDescriptor reader(fds[0]), writer(fds[1]);
  const std::string big(kLimit + 1, 'b');
  ASSERT_EQ(send(writer.Get(), big.data(), big.size(), 0), static_cast<ssize_t>(big.size()));

  std::string message;
  ::Norvane::Test::AllocationScope allocations;
  EXPECT_EQ(Platform::Ipc::ReceiveMessage(reader.Get(), kLimit, message), Platform::Ipc::SocketResult::TooLarge);
  EXPECT_LT(allocations.LargestSize(), kLimit);
  EXPECT_EQ(message.capacity(), std::string().capacity());

  // At the limit, the message is read whole.
  ASSERT_EQ(Platform::Ipc::ReceiveMessage(reader.Get(), kLimit + 1, message), Platform::Ipc::SocketResult::Done);
  EXPECT_EQ(message, big);
  EXPECT_EQ(Platform::Ipc::ReceiveMessage(reader.Get(), kLimit, message), Platform::Ipc::SocketResult::WouldBlock);
  writer.Reset();
  EXPECT_EQ(Platform::Ipc::ReceiveMessage(reader.Get(), kLimit, message), Platform::Ipc::SocketResult::PeerGone);
}

TEST_F(HostileClients, SilentClientHoldsOnlyItsSlot) {
  LocalSocketClient silent(SocketPath());
  ASSERT_TRUE(silent.IsConnected());
  EXPECT_TRUE(WaitUntil([&] { return mServer->CountConnectedSessions() == 2; }));
  ExpectGoodClientServed();
  EXPECT_FALSE(silent.WaitForClose(100ms));
}

TEST_F(HostileClients, ClientThatNeverReadsNeitherBlocksNorGrowsItsQueue) {
  // Far more reply bytes than the session's send buffer holds (1 MiB, doubled by the kernel), so
  // the session must stop reading whatever the timing.
  constexpr std::size_t kRequests = 80;
  mHandler.mReplies = [](const std::string& body) {
    return std::vector<std::string>{body == "big" ? std::string(60000, 'z') : "re:" + body};
  };
  LocalSocketClient stuck(SocketPath());
  for (std::size_t n = 0; n < kRequests; ++n)
    ASSERT_TRUE(stuck.Send(LocalSocketClient::Request("stuck", "big", true)));
  ASSERT_TRUE(WaitUntil([&] { return CallsFrom("stuck") > 0; }));
  std::shared_ptr<IMessageServer::Session> session;
  for (const auto& call : mHandler.Calls())
    if (call.name == "stuck")
      session = call.session.lock();
  ASSERT_TRUE(session);

  for (int n = 0; n < 1000; ++n)
    mServer->Send(session, "note " + std::to_string(n));
  ExpectGoodClientServed();
  EXPECT_LE(mServer->CountPendingSends(), NamedPipeServer::kMaxPendingSendsPerSession);
  EXPECT_LT(CallsFrom("stuck"), kRequests) << "its replies cannot all have been written";

  // A stop that waited for the stuck client would never end: any bound shows it.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(mServer->Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

TEST_F(HostileClients, ClientLeavingBeforeItsReplyIsClosedWithoutSignal) {
  std::atomic<bool> release{false};
  mHandler.mReplies = [&](const std::string& body) {
    if (body == "slow")
      WaitUntil([&] { return release.load(); });
    return std::vector<std::string>{"re:" + body};
  };
  {
    LocalSocketClient leaving(SocketPath());
    ASSERT_TRUE(leaving.Send(LocalSocketClient::Request("leaving", "slow", true)));
  }
  release = true;
  ASSERT_TRUE(WaitUntil([&] { return CallsFrom("leaving") == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return mServer->CountConnectedSessions() == 1; }));
  ExpectGoodClientServed();
}

TEST_F(HostileClients, SixtyFifthClientIsToldAtOnceAndServedOnceASlotFrees) {
  std::vector<std::unique_ptr<LocalSocketClient>> clients;
  for (std::size_t n = 1; n < NamedPipeServer::kMaxSlots; ++n) {
    clients.push_back(std::make_unique<LocalSocketClient>(SocketPath()));
    ASSERT_TRUE(clients.back()->IsConnected());
  }
  ASSERT_TRUE(WaitUntil([&] { return mServer->CountConnectedSessions() == NamedPipeServer::kMaxSlots; }));

  LocalSocketClient extra(SocketPath());
  ASSERT_TRUE(extra.IsConnected());
  extra.Send(LocalSocketClient::Request("extra", "hi", true)); // may already find it closed
  EXPECT_TRUE(extra.WaitForClose());
  EXPECT_EQ(CallsFrom("extra"), 0u);
  EXPECT_TRUE(mServer->IsListening());
  ExpectGoodClientServed();

  clients.front()->Close();
  ASSERT_TRUE(WaitUntil([&] { return mServer->CountConnectedSessions() < NamedPipeServer::kMaxSlots; }));
  LocalSocketClient next(SocketPath());
  ASSERT_TRUE(next.Send(LocalSocketClient::Request("next", "hi", true)));
  EXPECT_EQ(next.Receive(), std::string(kReplyPrefix) + "re:hi");
}

TEST_F(HostileClients, PeerOfAnotherUidIsClosedBeforeAnyRead) {
  Platform::Ipc::SetExpectedPeerUidOverride(geteuid() + 1);
  LocalSocketClient other(SocketPath());
  ASSERT_TRUE(other.IsConnected());
  // The server may close the connection before the request goes out; either way it is not read.
  other.Send(LocalSocketClient::Request("other", "hi", true));
  EXPECT_TRUE(other.WaitForClose());
  EXPECT_EQ(CallsFrom("other"), 0u);
  Platform::Ipc::SetExpectedPeerUidOverride(std::nullopt);
  ExpectGoodClientServed();
}

// Exit status of a child that drops to an unprivileged uid and talks to the socket:
// 0 connect refused, 1 closed without an answer, 2 answered, 3 other.
int TalkAsAnotherUser(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    // Raw system calls: the child of a threaded process may only make async-signal-safe calls.
    if (syscall(SYS_setresgid, 65534, 65534, 65534) != 0 || syscall(SYS_setresuid, 65534, 65534, 65534) != 0)
      _exit(3);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    for (std::size_t i = 0; i < path.size() && i + 1 < sizeof(address.sun_path); ++i)
      address.sun_path[i] = path[i];
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
      _exit(0);
    const char request[] = "source:other\nreply:1\nmessage:hi";
    send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL);
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 10000) <= 0)
      _exit(3);
    char buffer[256];
    const ssize_t received = recv(fd, buffer, sizeof(buffer), 0);
    _exit(received == 0 || (received < 0 && errno == ECONNRESET) ? 1 : received > 0 ? 2 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HostileClients, AnotherUserIsRefusedByTheSocketModeAndByTheCredentialCheck) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run a client under another uid";
  // Let the other user reach the socket file, so that only its own mode stops the connect.
  ASSERT_EQ(chmod(mRuntime.Path().c_str(), 0711), 0);
  EXPECT_EQ(TalkAsAnotherUser(SocketPath()), 0);
  // A peer that gets through the file's mode is still closed before anything is read.
  ASSERT_EQ(chmod(SocketPath().c_str(), 0666), 0);
  EXPECT_EQ(TalkAsAnotherUser(SocketPath()), 1);
  EXPECT_EQ(CallsFrom("other"), 0u);
  ExpectGoodClientServed();
}

} // namespace
} // namespace Norvane::IPC::Test
