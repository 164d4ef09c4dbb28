#pragma once

#include <istream>
#include <string>
#include <string_view>

namespace Norvane::IPC {

// Every message is one text frame: "source:<sender>\n", optionally "reply:<1|0>\n", then
// "message:" or "notif:" and the body, which runs to the end of the frame.
inline constexpr std::string_view kSourceKey = "source";
inline constexpr std::string_view kMessageKey = "message";
inline constexpr std::string_view kReplyKey = "reply";
inline constexpr std::string_view kNotificationKey = "notif";
inline constexpr std::string_view kReplyWanted = "1";
inline constexpr std::string_view kNoReply = "0";
inline constexpr char kKeySeparator = ':';
// The socket of a channel is the file "Norvane." + channel in the user's runtime folder.
inline constexpr std::string_view kPipeNamePrefix = "Norvane.";

// Reads the header of a request from the stream's position. True when it is well formed; the
// stream then stands on the first character of the body. The outputs are reset first.
bool ParseMessageHeader(std::istream& in, std::string& source, bool& replyRequested, bool& notification);

// The body that follows a well-formed header: its lines joined by "\n", without leading empty
// lines and without one final line end.
std::string ReadMessageBody(std::istream& in);

std::string MakeReplyFrame(std::string_view channel, std::string_view text);
std::string MakeNotificationFrame(std::string_view channel, std::string_view text);

// "Norvane." + channel.
std::string MakePipeName(std::string_view channel);

} // namespace Norvane::IPC
