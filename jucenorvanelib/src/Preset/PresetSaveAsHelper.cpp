#include "jucenorvanelib/src/Preset/PresetSaveAsHelper.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/Preset/IPresetManager.h"

#include <chrono>

namespace Norvane::JuceNorvaneLib {

PresetDataId PresetSaveAsHelper::MakeSaveIdentity() {
  PresetDataId copy = mIdentity;
  copy.mSaveTime = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  if (mPresetManager->IsSoundDesignMode()) {
    CLog::Log("preset", LogNotice, "Sound Design Mode : save into Factory");
    copy.mFactory = true;
    return copy;
  }
  copy.mFactory = false;
  if (mIdentity.mFactory) {
    copy.mOriginalFactory = true;
    copy.mOriginalPackName = mIdentity.mPack;
    copy.mOriginalPresetName = mIdentity.mName;
  }
  return copy;
}

} // namespace Norvane::JuceNorvaneLib
