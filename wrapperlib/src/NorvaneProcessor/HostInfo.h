#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace Norvane::WrapperLib::HostInfo {

// Host types: the positions of the host names of the "PluginHostType" parameter.
inline constexpr int kUnknownHost = 0;
inline constexpr int kStudioOne = 38;
inline constexpr std::size_t kHostTypeCount = 48;

// The 48 host names, in host-type order.
const std::array<std::string_view, kHostTypeCount>& GetHostNames();

// The host type of an executable, from its file name (case-insensitive); kUnknownHost when no
// known host matches.
int GetHostTypeFromExecutable(std::string_view executablePath);

// The host type of this process (from /proc/self/exe, detected once), or the override.
int GetHostType();
// True when the process is one of our unit-test executables, or the override.
bool IsTestHost();

// Tests force a host type or the test-host answer; nullopt goes back to detection.
void SetHostTypeOverride(std::optional<int> hostType);
void SetTestHostOverride(std::optional<bool> isTestHost);

} // namespace Norvane::WrapperLib::HostInfo
