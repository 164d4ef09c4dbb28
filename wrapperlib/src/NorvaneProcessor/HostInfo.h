#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Norvane::WrapperLib::HostInfo {

// Host types: the positions of the host names of the "PluginHostType" parameter.
inline constexpr int kUnknownHost = 0;
inline constexpr int kStudioOne = 38;
inline constexpr std::size_t kHostTypeCount = 48;

// The 48 host names, in host-type order.
const std::array<std::string_view, kHostTypeCount>& GetHostNames();

// The host type of an executable: the first row of the host table whose substring occurs in the
// file name or, for some rows, the full path (ASCII case-insensitive); kUnknownHost when none
// does or the path is empty.
int GetHostTypeFromExecutable(std::string_view executablePath);

// The host type of this process (from its executable's path, detected once: the executable does
// not change), or the override.
int GetHostType();
// The display name of a host type; for kUnknownHost the executable's file name.
std::string GetHostName(int hostType);
// Host types 1 to 4.
bool IsAbletonLive(int hostType);
// True when the process is one of our unit-test executables, or the override.
bool IsTestHost();

// Tests force a host type or the test-host answer; nullopt goes back to detection.
void SetHostTypeOverride(std::optional<int> hostType);
void SetTestHostOverride(std::optional<bool> isTestHost);

} // namespace Norvane::WrapperLib::HostInfo
