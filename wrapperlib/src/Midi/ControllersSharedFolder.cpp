#include "wrapperlib/src/Midi/ControllersSharedFolder.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"

namespace Norvane::WrapperLib {
namespace {

struct Override {
  bool mActive = false;
  std::optional<std::string> mFolder;
};

Override& GetOverride() {
  static Override instance;
  return instance;
}

} // namespace

std::optional<std::string> GetControllersSharedFolder() {
  if (GetOverride().mActive)
    return GetOverride().mFolder;
  try {
    return Resources::GetInstance()->GetSharedFolder();
  } catch (const std::exception& e) {
    // No shared folder means no product file, not a failed load.
    CLog::Log("midi", LogInfo, "No shared folder for the controllers' product file: ", e.what());
    return std::nullopt;
  }
}

ScopedControllersSharedFolder::ScopedControllersSharedFolder(std::optional<std::string> folder)
    : mHadPrevious(GetOverride().mActive), mPrevious(GetOverride().mFolder) {
  GetOverride().mActive = true;
  GetOverride().mFolder = std::move(folder);
}

ScopedControllersSharedFolder::~ScopedControllersSharedFolder() {
  GetOverride().mActive = mHadPrevious;
  GetOverride().mFolder = mPrevious;
}

} // namespace Norvane::WrapperLib
