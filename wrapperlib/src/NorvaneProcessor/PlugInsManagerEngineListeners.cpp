#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"

#include "basictools/Log.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace Norvane::WrapperLib {

namespace {

constexpr uint32_t kInternalBit = 0x80000000u;
constexpr uint32_t kSlotIdRange = 1000000;
constexpr uint32_t kSavedFlags = ParamFlag::SavedInState | ParamFlag::SavedInPreset | ParamFlag::SavedInPrefFile;

} // namespace

void PlugInsManager::LockAllEngineListenerLists(int32_t value) {
  for (uint32_t slot = 0; slot < mSlots.size() && slot < kMaxSlots; ++slot) {
    int32_t expected = 0;
    while (!mEngineListenerLocks[slot].compare_exchange_weak(expected, value)) {
      expected = 0;
      std::this_thread::yield();
    }
  }
}

void PlugInsManager::UnlockAllEngineListenerLists() {
  for (uint32_t slot = 0; slot < mSlots.size() && slot < kMaxSlots; ++slot)
    mEngineListenerLocks[slot].store(0);
}

void PlugInsManager::BuildEngineListenerLists(const SlotContext& context, int32_t processorId, PlugInHandler& handler) {
  const auto slot = static_cast<uint32_t>(context.mSlot);
  if (context.mSlot < 0 || slot >= mEngineListenerBack.size())
    return;
  InstrumentParamDesc* instrument = FindInstrumentParamDesc(static_cast<int32_t>(context.mInstrument));

  LockAllEngineListenerLists(1);
  EngineListenerSlotLists& back = mEngineListenerBack[slot];
  EngineListenerSlotLists& front = mEngineListenerFront[slot];
  back.mListA.clear();
  back.mListB.clear();
  front.mListA.clear();
  front.mListB.clear();
  back.mProcessorId = processorId;
  front.mProcessorId = processorId;

  if (instrument) {
    for (const DescriptorRef& reference : instrument->GetEngineListenerParams()) {
      const ParameterDescriptor& d = *reference.mDescriptor;
      // Id 0 is a valid processor parameter (the first one); only -1 means unbound.
      if (d.mProcessorParamName.empty() || d.mProcessorParamIndex < 0)
        continue;
      EngineListenerEntry entry;
      entry.mLocalIndex = static_cast<int32_t>(reference.mId);
      entry.mProcessorParamId = static_cast<uint32_t>(d.mProcessorParamIndex);
      if (d.mProcessorTarget == ProcessorTarget::PreProcessorOnly) {
        entry.mProcessorValueCount = static_cast<int32_t>(handler.GetPreProcessorValueCount(entry.mProcessorParamId));
      } else {
        const ProcessorParamInfoMap& infos = handler.GetParameterInfoMap(d.mProcessorTarget);
        const auto found = infos.find(entry.mProcessorParamId);
        entry.mProcessorValueCount = found != infos.end() ? static_cast<int32_t>(found->second.mScalingKind) : 0;
      }
      // The parameter's current value, else its default.
      const uint32_t parameterId =
          (reference.mId & kInternalBit) | (slot * kSlotIdRange + (reference.mId & ~kInternalBit));
      uint32_t size = 0;
      const void* bytes = nullptr;
      bool pending = false;
      const bool known = mOwner && mOwner->GetParameterRawData(parameterId, size, bytes, pending) && bytes;
      if (d.mDefaultValue.IsFloat()) {
        float value = d.mDefaultValue.GetFloat();
        if (known && size == sizeof(float))
          std::memcpy(&value, bytes, sizeof(float));
        entry.mValue.SetFloat(value);
      } else {
        entry.mIsData = true;
        const uint8_t* defaultBytes = nullptr;
        uint32_t defaultSize = 0;
        d.mDefaultValue.GetData(defaultBytes, defaultSize);
        if (!known) {
          bytes = defaultBytes;
          size = defaultSize;
        }
        entry.mData.assign(std::max(size, defaultSize), 0);
        if (size != 0)
          std::memcpy(entry.mData.data(), bytes, size);
        entry.mDataSize = size;
      }
      ((d.mFlags & kSavedFlags) ? back.mListA : back.mListB).push_back(std::move(entry));
    }
  }
  front = back;
  UnlockAllEngineListenerLists();
}

bool PlugInsManager::ReadEngineListenerValues(uint32_t slot) {
  if (slot >= mSlots.size() || slot >= kMaxSlots || slot >= mEngineListenerBack.size() || !mSlots[slot].mHandler)
    return false;
  int32_t expected = 0;
  if (!mEngineListenerLocks[slot].compare_exchange_strong(expected, 1))
    return false;
  struct Unlock {
    std::atomic<int32_t>& mLock;
    ~Unlock() { mLock.store(0); }
  } unlock{mEngineListenerLocks[slot]};
  PlugInHandler& handler = *mSlots[slot].mHandler;
  EngineListenerSlotLists& lists = mEngineListenerBack[slot];
  for (EngineListenerEntry& entry : lists.mListA)
    ReadEngineListenerValue(entry, handler);
  if (mOwner && mOwner->IsGuiVisible(slot))
    for (EngineListenerEntry& entry : lists.mListB)
      ReadEngineListenerValue(entry, handler);
  mEngineListenerValuesReady.store(true);
  return true;
}

void PlugInsManager::ReadEngineListenerValue(EngineListenerEntry& entry, PlugInHandler& handler) {
  if (!entry.mIsData) {
    float value = 0.0f;
    if (handler.GetParameter(entry.mProcessorParamId, &value))
      entry.mValue.SetFloat(value);
    return;
  }
  auto size = static_cast<uint32_t>(entry.mData.size());
  if (size != 0 && handler.GetParameterData(entry.mProcessorParamId, entry.mData.data(), &size) &&
      size <= entry.mData.size())
    entry.mDataSize = size;
}

bool PlugInsManager::TakeOverEngineListenerValues(const EngineListenerApply& apply) {
  bool taken = false;
  if (mEngineListenerValuesReady.load()) {
    LockAllEngineListenerLists(2);
    std::swap(mEngineListenerBack, mEngineListenerFront);
    mEngineListenerValuesReady.store(false);
    UnlockAllEngineListenerLists();
    taken = true;
  }
  for (uint32_t slot = 0; slot < mSlots.size() && slot < mEngineListenerFront.size(); ++slot) {
    if (!mSlots[slot].mHandler)
      continue;
    const EngineListenerSlotLists& lists = mEngineListenerFront[slot];
    for (const EngineListenerEntry& entry : lists.mListA)
      apply(slot, entry);
    if (mOwner && mOwner->IsGuiVisible(slot))
      for (const EngineListenerEntry& entry : lists.mListB)
        apply(slot, entry);
  }
  return taken;
}

} // namespace Norvane::WrapperLib
