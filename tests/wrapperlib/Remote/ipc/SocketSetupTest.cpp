#include "tests/support/LogCapture.h"
#include "tests/wrapperlib/Remote/ipc/IpcTestSupport.h"

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Norvane::IPC::Test {
namespace {

namespace fs = std::filesystem;
using ::Norvane::Test::LocalSocketClient;

constexpr const char* kLogConf = "LogInRelease 1\nLogOutputColors 0\narc debug\n";

struct stat LStat(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Leaves a socket file behind as a crashed server would.
void MakeStaleSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(fd);
}

bool ServesRequests(const std::string& path) {
  LocalSocketClient client(path);
  return client.Send(LocalSocketClient::Request("cli", "hi", true)) &&
         client.Receive() == "source:Lumitone.control\nmessage:re:hi";
}

using SocketSetup = IpcServerTest;

TEST_F(SocketSetup, SocketInTheRuntimeFolderIsPrivateAndRemovedByStop) {
  const mode_t previousUmask = umask(022);
  StartServer();
  EXPECT_EQ(umask(022), 022u) << "the process umask must stay as the host set it";
  umask(previousUmask);

  const struct stat info = LStat(SocketPath());
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_TRUE(ServesRequests(SocketPath()));

  EXPECT_TRUE(mServer->Stop());
  EXPECT_FALSE(fs::exists(SocketPath()));
}

TEST_F(SocketSetup, FallbackFolderUnderTmpIsMadePrivate) {
  unsetenv("XDG_RUNTIME_DIR");
  Platform::Ipc::SetFallbackRuntimeBase(mRuntime.Path());
  const std::string folder = mRuntime / ("Norvane-" + std::to_string(geteuid()));
  StartServer();
  Platform::Ipc::SetFallbackRuntimeBase(std::nullopt);

  const struct stat info = LStat(folder);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_TRUE(ServesRequests(folder + "/Norvane.Lumitone.control"));
}

TEST_F(SocketSetup, DefaultFallbackIsTheUsersFolderInTmp) {
  unsetenv("XDG_RUNTIME_DIR");
  std::string error;
  const auto path = Platform::Ipc::GetSocketPath("Norvane.Lumitone.control", error);
  ASSERT_TRUE(path) << error;
  const std::string folder = "/tmp/Norvane-" + std::to_string(geteuid());
  EXPECT_EQ(*path, folder + "/Norvane.Lumitone.control");
  EXPECT_EQ(LStat(folder).st_mode & 07777, 0700u);
}

// Each fallback folder that another user could read, replace or redirect gives no socket.
TEST_F(SocketSetup, UnsafeFallbackFolderGivesNoSocket) {
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> make;
    bool needsRoot;
  };
  const Case cases[] = {
      {"group and others may enter", [](const std::string& f) { mkdir(f.c_str(), 0755); chmod(f.c_str(), 0755); }, false},
      {"a symbolic link to a private folder",
       [this](const std::string& f) {
         mkdir((mRuntime / "target").c_str(), 0700);
         ASSERT_EQ(symlink((mRuntime / "target").c_str(), f.c_str()), 0);
       },
       false},
      {"a regular file", [this](const std::string& f) { mRuntime.Write(fs::path(f).filename(), "x"); }, false},
      {"owned by another user",
       [](const std::string& f) {
         mkdir(f.c_str(), 0700);
         ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
       },
       true},
  };
  unsetenv("XDG_RUNTIME_DIR");
  Platform::Ipc::SetFallbackRuntimeBase(mRuntime.Path());
  const std::string folder = mRuntime / ("Norvane-" + std::to_string(geteuid()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && geteuid() != 0)
      continue;
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    c.make(folder);
    NamedPipeServer server(kChannel);
    EXPECT_FALSE(server.Start(mHandler.Handler()));
    EXPECT_FALSE(server.IsRunning());
    EXPECT_FALSE(server.IsListening());
    EXPECT_FALSE(server.Stop());
    EXPECT_TRUE(log.Capture().Contains("no socket")) << log.Finish();
    std::error_code ec;
    EXPECT_FALSE(fs::exists(fs::path(folder) / "Norvane.Lumitone.control", ec));
    fs::remove_all(folder, ec);
    fs::remove(folder, ec);
    fs::remove_all(mRuntime / "target", ec);
  }
  Platform::Ipc::SetFallbackRuntimeBase(std::nullopt);
}

TEST_F(SocketSetup, PathBeyondTheSocketAddressIsRefusedNotCut) {
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  const std::string deep = mRuntime.MakeDir(std::string(100, 'd'));
  setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  NamedPipeServer server(kChannel);
  EXPECT_FALSE(server.Start(mHandler.Handler()));
  EXPECT_TRUE(log.Capture().Contains("too long"));
  EXPECT_TRUE(fs::is_empty(deep));
}

TEST_F(SocketSetup, ChannelMustStayOneFileName) {
  for (const char* channel : {"a/b", "../escape", "x/"}) {
    SCOPED_TRACE(channel);
    NamedPipeServer server(channel);
    EXPECT_FALSE(server.Start(mHandler.Handler()));
  }
  EXPECT_TRUE(fs::is_empty(mRuntime.Path()));
  EXPECT_FALSE(Platform::Ipc::IsSinglePathElement(std::string("a\0b", 3)));
  EXPECT_FALSE(Platform::Ipc::IsSinglePathElement(".."));
  EXPECT_TRUE(Platform::Ipc::IsSinglePathElement("Norvane.."));
}

TEST_F(SocketSetup, StaleSocketIsReplaced) {
  MakeStaleSocket(SocketPath());
  StartServer();
  EXPECT_TRUE(ServesRequests(SocketPath()));
}

TEST_F(SocketSetup, LiveServerAndForeignFilesAreLeftAlone) {
  StartServer();
  const ino_t inode = LStat(SocketPath()).st_ino;
  {
    NamedPipeServer second(kChannel);
    EXPECT_FALSE(second.Start(mHandler.Handler()));
  }
  EXPECT_EQ(LStat(SocketPath()).st_ino, inode);
  EXPECT_TRUE(ServesRequests(SocketPath()));
  mServer->Stop();

  const std::string file = mRuntime.Write("Norvane.Lumitone.control", "not a socket");
  NamedPipeServer third(kChannel);
  EXPECT_FALSE(third.Start(mHandler.Handler()));
  EXPECT_EQ(::Norvane::Test::TempDir::Read(file), "not a socket");
}

TEST_F(SocketSetup, StopRemovesOnlyItsOwnSocket) {
  StartServer();
  // Someone replaced the file while the server ran: it is theirs now.
  ASSERT_EQ(unlink(SocketPath().c_str()), 0);
  MakeStaleSocket(SocketPath());
  const ino_t replacement = LStat(SocketPath()).st_ino;
  EXPECT_TRUE(mServer->Stop());
  EXPECT_EQ(LStat(SocketPath()).st_ino, replacement);
}

} // namespace
} // namespace Norvane::IPC::Test
