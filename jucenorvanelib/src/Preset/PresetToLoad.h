#pragma once

#include "jucenorvanelib/src/Preset/PresetData.h"

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

// One request to load a preset file, copied by value through the loader.
struct PresetToLoad {
  std::string mPath;
  uint32_t mSlot = 0;       // 0: the whole preset; n: part n of the current multi
  int32_t mInstrument = 0;  // the instrument the target of the load expects
  int32_t mReadFlags = static_cast<int32_t>(PresetData::kReadCheckFileSystem);
  bool mMarkModified = false;
  int32_t mAsync = 0;       // non-zero: queued on the loader's worker
};

} // namespace Norvane::JuceNorvaneLib
