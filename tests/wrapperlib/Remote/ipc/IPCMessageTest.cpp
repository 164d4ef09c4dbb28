#include "wrapperlib/src/Remote/ipc/IPCMessage.h"

#include <optional>
#include <sstream>

#include <gtest/gtest.h>

namespace Norvane::IPC {
namespace {

struct FrameCase {
  const char* frame;
  bool accepted;
  const char* source = "";
  bool reply = false;
  bool notification = false;
  const char* body = "";
};

// Every case goes through the header reader and, when accepted, the body reader.
const FrameCase kFrames[] = {
    {"source:remote\nreply:1\nmessage:help", true, "remote", true, false, "help"},
    {"source:remote\nmessage:get Cutoff\n", true, "remote", false, false, "get Cutoff"},
    {"source:remote\nnotif:ping", true, "remote", false, true, "ping"},
    {"source:remote\nreply:0\nmessage:x", true, "remote", false, false, "x"},
    {"source:remote\nreply:yes\nmessage:x", false},
    {"source:remote\nreply:1\r\nmessage:x", false},
    {"source:remote\nreply: 1\nmessage:x", false},
    {"source:remote\nreply:\nmessage:x", false},
    {"Source:remote\nmessage:x", false},
    {"source\nmessage:x", false},
    {"source:\nmessage:x", true, "", false, false, "x"},
    {"source=remote\nmessage:x", true, "remote", false, false, "x"},
    {"source:remote\nreply:1\nreply:0\nmessage:x", false},
    {"source:remote\nmsg:x", false},
    {"source:remote\nhello", false},
    {"source:remote\nMessage:x", false},
    {"", false},
    {"source:remote\nmessage:", true, "remote", false, false, ""},
    {"source:remote\nmessage:a\n\nb", true, "remote", false, false, "a\n\nb"},
    {"source:remote\nmessage:\nline", true, "remote", false, false, "line"},
    {"source:remote\nmessage:\n\nhelp", true, "remote", false, false, "help"},
    {"source:remote\nmessage:a\n\n", true, "remote", false, false, "a\n"},
    {"source:remote\nmessage:a\r\nb\r", true, "remote", false, false, "a\r\nb\r"},
    {"source:remote\nmessage:x\nreply:1", true, "remote", false, false, "x\nreply:1"},
    {"source:cli\nnotif:ping", true, "cli", false, true, "ping"},
};

TEST(IPCMessage, HeaderAndBodyOfEveryFrame) {
  for (const auto& c : kFrames) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.frame)));
    std::istringstream in(c.frame);
    std::string source = "stale";
    bool reply = true;
    bool notification = true;
    const bool accepted = ParseMessageHeader(in, source, reply, notification);
    ASSERT_EQ(accepted, c.accepted);
    if (!accepted)
      continue;
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(reply, c.reply);
    EXPECT_EQ(notification, c.notification);
    EXPECT_EQ(ReadMessageBody(in), c.body);
  }
}

TEST(IPCMessage, OutputsAreResetBeforeARejectedHeader) {
  std::istringstream in("Source:x\nreply:1\nmessage:y");
  std::string source = "stale";
  bool reply = true;
  bool notification = true;
  EXPECT_FALSE(ParseMessageHeader(in, source, reply, notification));
  EXPECT_EQ(source, "");
  EXPECT_FALSE(reply);
  EXPECT_FALSE(notification);
}

TEST(IPCMessage, ServerFramesAndSocketName) {
  EXPECT_EQ(MakeReplyFrame("Lumitone.control", "ok"), "source:Lumitone.control\nmessage:ok");
  EXPECT_EQ(MakeNotificationFrame("Lumitone.control", "busy"), "source:Lumitone.control\nnotif:busy");
  EXPECT_EQ(MakeReplyFrame("c", ""), "source:c\nmessage:");
  EXPECT_EQ(MakePipeName("Lumitone.control"), "Norvane.Lumitone.control");
}

} // namespace
} // namespace Norvane::IPC
