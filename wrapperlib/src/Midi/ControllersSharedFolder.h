#pragma once

#include <optional>
#include <string>

namespace Norvane::WrapperLib {

// The shared folder in which the controllers' product file is looked for: the resources'
// shared folder, or none when there is no shared folder at all.
std::optional<std::string> GetControllersSharedFolder();

// Points the lookup at another folder (or at none) for the object's lifetime.
class ScopedControllersSharedFolder {
public:
  explicit ScopedControllersSharedFolder(std::optional<std::string> folder);
  ~ScopedControllersSharedFolder();
  ScopedControllersSharedFolder(const ScopedControllersSharedFolder&) = delete;
  ScopedControllersSharedFolder& operator=(const ScopedControllersSharedFolder&) = delete;

private:
  bool mHadPrevious;
  std::optional<std::string> mPrevious;
};

} // namespace Norvane::WrapperLib
