#pragma once

#include "basictools/ParamValue.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Norvane::WrapperLib {

// One parameter that the engine drives (meters, display values): where its value goes in the
// plug-in and where it is read in the engine.
struct EngineListenerEntry {
  int32_t mLocalIndex = 0; // host-visible k, or 0x80000000 | k for an internal parameter
  uint32_t mProcessorParamId = 0;
  ParamValue mValue; // the last value read, for a float parameter
  int32_t mProcessorValueCount = 0;
  // A data parameter's last bytes: the buffer is sized when the lists are built, so that the
  // audio side reads into it without growing it; mDataSize is the size last read.
  bool mIsData = false;
  std::vector<uint8_t> mData;
  uint32_t mDataSize = 0;
};

// The engine-listener lists of one slot: list A is read at every read-back, list B only while
// the slot's editor is visible.
struct EngineListenerSlotLists {
  std::vector<EngineListenerEntry> mListA;
  std::vector<EngineListenerEntry> mListB;
  int32_t mProcessorId = -1; // the processor the lists were built for
};

} // namespace Norvane::WrapperLib
