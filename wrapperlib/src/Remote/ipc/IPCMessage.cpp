#include "wrapperlib/src/Remote/ipc/IPCMessage.h"

namespace Norvane::IPC {
namespace {

std::string MakeFrame(std::string_view channel, std::string_view bodyKey, std::string_view text) {
  std::string frame;
  frame.reserve(kSourceKey.size() + channel.size() + bodyKey.size() + text.size() + 3);
  frame.append(kSourceKey).append(1, kKeySeparator).append(channel).append(1, '\n');
  frame.append(bodyKey).append(1, kKeySeparator).append(text);
  return frame;
}

} // namespace

bool ParseMessageHeader(std::istream& in, std::string& source, bool& replyRequested, bool& notification) {
  source.clear();
  replyRequested = false;
  notification = false;

  std::string line;
  std::getline(in, line);
  // The character after "source" is skipped unread: only ":" is ever written there.
  if (line.size() < kSourceKey.size() + 1 || line.compare(0, kSourceKey.size(), kSourceKey) != 0)
    return false;
  source = line.substr(kSourceKey.size() + 1);

  std::string key;
  std::getline(in, key, kKeySeparator);
  if (key == kReplyKey) {
    std::string value;
    std::getline(in, value);
    if (value == kReplyWanted)
      replyRequested = true;
    else if (value != kNoReply)
      return false;
    std::getline(in, key, kKeySeparator);
  }
  if (key == kNotificationKey) {
    notification = true;
    return true;
  }
  return key == kMessageKey;
}

std::string ReadMessageBody(std::istream& in) {
  std::string body;
  std::string line;
  while (std::getline(in, line)) {
    // The last line of a frame without a final line end leaves the stream at its end.
    if (!in.good() && line.empty())
      continue;
    if (!body.empty())
      body += '\n';
    body += line;
  }
  return body;
}

std::string MakeReplyFrame(std::string_view channel, std::string_view text) {
  return MakeFrame(channel, kMessageKey, text);
}

std::string MakeNotificationFrame(std::string_view channel, std::string_view text) {
  return MakeFrame(channel, kNotificationKey, text);
}

std::string MakePipeName(std::string_view channel) {
  std::string name(kPipeNamePrefix);
  name.append(channel);
  return name;
}

} // namespace Norvane::IPC
