#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Norvane::Platform::Ipc {

// True when `element` can stand as one file name inside a folder: not empty, not "." or "..",
// without "/" or NUL.
bool IsSinglePathElement(std::string_view element);

// The folder that holds the user's sockets: $XDG_RUNTIME_DIR when it is set to an absolute path,
// else the private folder "<base>/Norvane-<uid>" (base "/tmp"), created 0700 when missing. The
// fallback is used only when lstat shows a real folder owned by the user with no group or other
// permissions. Nothing on failure, with the reason in `error`.
std::optional<std::string> GetRuntimeFolder(std::string& error);

// The socket path for a file name in the runtime folder. Nothing (and the reason in `error`) when
// the name is not a single element or the path would not fit a socket address.
std::optional<std::string> GetSocketPath(std::string_view name, std::string& error);

// Tests move the fallback's base folder away from /tmp; an empty optional restores it.
void SetFallbackRuntimeBase(std::optional<std::string> base);

// The user id that peers of our sockets must have: the effective uid of the process, unless a
// test overrides it (an empty optional restores it).
uid_t ExpectedPeerUid();
void SetExpectedPeerUidOverride(std::optional<uid_t> uid);

} // namespace Norvane::Platform::Ipc
