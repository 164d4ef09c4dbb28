#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Norvane::Platform {

// The folders the product reads and writes outside its own tree, found by the XDG rules.
enum class KnownFolder {
  CommonData,  // $XDG_DATA_HOME, else ~/.local/share
  Desktop,     // XDG user directories, else ~/Desktop
  Documents,
  Downloads,
  UserProfile, // $HOME
};

// The folder's path, or nothing when it cannot be determined (no home folder).
std::optional<std::string> GetKnownFolder(KnownFolder folder);

// Tests point a known folder elsewhere; an empty optional removes the override.
void SetKnownFolderOverride(KnownFolder folder, std::optional<std::string> path);

// The folders that stand for the common program-files folder, in search order.
std::vector<std::string> CommonProgramFilesFolders();
// Tests point the program-files folders elsewhere; an empty optional removes the override.
void SetCommonProgramFilesFoldersOverride(std::optional<std::vector<std::string>> folders);

} // namespace Norvane::Platform
