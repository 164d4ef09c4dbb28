#include "wrapperlib/src/NorvaneProcessor/ProcessDataManager.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/Midi/IMidiAssignmentManager.h"
#include "wrapperlib/src/NorvaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessDataWithBuffers.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <algorithm>

namespace Norvane::WrapperLib {

using Steinberg::Vst::IParameterChanges;
using Steinberg::Vst::IParamValueQueue;

namespace {

constexpr uint32_t kNoId = 0xFFFFFFFFu;
// 64 / 127 as a float: the centre of a relative controller.
constexpr float kRelativeCentre = 0.503937f;
// Linked parameters refer to one another in chains that the description may close into a loop.
constexpr int32_t kMaxLinkDepth = 16;

bool IsMappable(const ParameterDescriptor& descriptor) {
  return (descriptor.mMappingFlags & MappingFlag::Mappable) != 0;
}

// The full id of a descriptor's linked parameter: the same slot and list as `id`.
uint32_t LinkedId(uint32_t id, const ParameterDescriptor& descriptor) {
  const uint32_t slotBase =
      ((id & ~ProcessDataManager::kInternalBit) / ProcessDataManager::kSlotIdRange) * ProcessDataManager::kSlotIdRange;
  return (id & ProcessDataManager::kInternalBit) | (slotBase + static_cast<uint32_t>(descriptor.mReverseLinkMasterId));
}

} // namespace

bool ProcessDataManager::AppendPacket(ProcessDataWithBuffers& record, const ProcessorParamChange& packet) {
  NorvaneProcessData& data = record.mData;
  if (data.mNbParamChanges >= ProcessDataWithBuffers::kMaxParamChanges)
    return false;
  record.ParamChanges()[data.mNbParamChanges++] = packet;
  return true;
}

void ProcessDataManager::AppendWithPreProcessor(ProcessDataWithBuffers& record, const ParameterDescriptor& descriptor,
                                                ProcessorParamChange packet) {
  AppendPacket(record, packet);
  if (descriptor.mPreProcessorParamIndex) {
    packet.mId = static_cast<uint32_t>(*descriptor.mPreProcessorParamIndex);
    AppendPacket(record, packet);
  }
}

bool ProcessDataManager::SetUpParams(IParameterChanges* changes, ProcessDataWithBuffers& record, uint32_t slot,
                                     PlugInHandler* handler) {
  if (slot >= kSlotCount)
    return false;
  SlotQueues& queues = mQueues[slot];
  NorvaneProcessData& data = record.mData;

  // Data changes from the editor: the heap blocks move to the record.
  DataMessage message;
  while (data.mNbDataChanges < ProcessDataWithBuffers::kMaxDataChanges && queues.mMessageInputQueue.Pop(message))
    record.DataChanges()[data.mNbDataChanges++] = {static_cast<int32_t>(message.mId), 0, message.mSize, message.mData};

  // Value changes from the editor; with fewer than two free places they wait for a later block.
  const uint32_t slotInstrument = SlotInstrument(slot);
  ParamInputEntry entry;
  while (FreeParameterChangeRoom(data) >= 2 && queues.mParamInputQueue.Pop(entry)) {
    if (static_cast<uint32_t>(entry.mInstrument) != slotInstrument) {
      CLog::Log("message", LogError, " GUI pushed an internal parameter for the wrong instrument");
      continue;
    }
    const ParameterDescriptor* descriptor = FindDescriptor(entry.mId, SlotInstrument(SlotOf(entry.mId)));
    ProcessorParamChange packet{kNoId, 0, 0.0f};
    if (!descriptor || !handler || !handler->CreateParameterPacket(*descriptor, entry.mValue, packet))
      continue;
    packet.mSampleOffset = 0;
    AppendWithPreProcessor(record, *descriptor, packet);
  }

  // Changes that another slot's block forwarded here.
  const uint32_t handlerInstrument = handler ? handler->GetInstrumentIndex() : slotInstrument;
  SlotParamEntry forwarded;
  while (FreeParameterChangeRoom(data) >= 2 && queues.mSlotParamQueue.Pop(forwarded)) {
    const ParameterDescriptor* descriptor = FindDescriptor(forwarded.mId, handlerInstrument);
    ProcessorParamChange packet{kNoId, 0, 0.0f};
    if (!descriptor || !handler || !handler->CreateParameterPacket(*descriptor, forwarded.mValue, packet))
      continue;
    packet.mSampleOffset = forwarded.mSampleOffset;
    AppendWithPreProcessor(record, *descriptor, packet);
  }

  if (!changes)
    return true;

  IParamMappingMgr* mapping = mController ? mController->GetParamMappingMgr() : nullptr;
  if (mapping && mapping->ExchangeResetRequest()) {
    mScratchOffsets.clear();
    mScratchMap.clear();
  }
  const InstrumentParamDesc* firstSet = FindInstrument(SlotInstrument(0));
  const uint32_t firstHelper =
      firstSet ? firstSet->GetFirstMIDICCHelperVstIndex() : InstrumentParamDesc::kUnsetMidiHelper;
  JuceNorvaneLib::IMidiAssignmentManager* midi = mController ? mController->GetMidiAssignmentManager() : nullptr;
  const bool learning = midi && midi->GetMidiMappingFlag();

  bool result = true;
  const int32_t queueCount = changes->getParameterCount();
  for (int32_t q = 0; q < queueCount; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue)
      continue;
    const int32_t pointCount = queue->getPointCount();
    if (pointCount <= 0)
      continue;
    const uint32_t id = queue->getParameterId();

    uint32_t target = id;
    float minimum = 0.0f;
    float maximum = 1.0f;
    int32_t mode = 0;
    bool relative = false;
    bool fromController = false;
    int32_t controller = 0;
    int32_t channel = 0;
    if (mIsSetUp.load(std::memory_order_relaxed) && firstHelper != InstrumentParamDesc::kUnsetMidiHelper &&
        id >= firstHelper && id - firstHelper < InstrumentParamDesc::kMidiHelperCount) {
      channel = static_cast<int32_t>((id - firstHelper) / InstrumentParamDesc::kMidiHelperControllers);
      controller = static_cast<int32_t>((id - firstHelper) % InstrumentParamDesc::kMidiHelperControllers);
      if (!midi)
        continue;
      const JuceNorvaneLib::MidiAssignmentInfo assignment = midi->GetControllerAssignment(controller, channel, true);
      if (!assignment.mAssigned || assignment.mParamId == -1 || learning)
        continue;
      target = static_cast<uint32_t>(assignment.mParamId);
      minimum = assignment.mMin;
      maximum = assignment.mMax;
      mode = assignment.mTakeoverMode;
      relative = assignment.mRelative;
      fromController = true;
      if (data.mOffline == 1 && (mode == 1 || mode == 2))
        mode = 0;
    }

    const ParameterDescriptor* descriptor = FindDescriptor(target, SlotInstrument(SlotOf(target)));
    if (!descriptor) {
      CLog::Log("process", LogError, "error paramid unknown");
      result = false;
      continue;
    }
    if (descriptor->mProcessorTarget != ProcessorTarget::NotTransmitted) {
      int32_t slotProcessor = -1;
      if (mPlugInsManager && slot < mPlugInsManager->GetSlots().size())
        slotProcessor = mPlugInsManager->GetSlots()[slot].mProcessorId;
      else
        CLog::Log("process", LogError, "invalid processor slot id");
      if (slotProcessor != descriptor->mProcessorInstance)
        continue;
      if (descriptor->mProcessorParamIndex < 0) {
        CLog::Log("process", LogError, "can't forward parameter ", descriptor->mName,
                  " as it was not connected to a processor param");
        result = false;
        continue;
      }
    } else if (descriptor->mProcessorInstance < 0 && slot != 0) {
      continue;
    }

    // The macro destinations of this queue: one block of destinations x points packets.
    int32_t blockBase = -1;
    int32_t blockDestinations = 0;
    bool blockDropped = false;
    for (int32_t point = 0; point < pointCount; ++point) {
      int32_t sampleOffset = 0;
      Steinberg::Vst::ParamValue pointValue = 0.0;
      if (queue->getPoint(point, sampleOffset, pointValue) != Steinberg::kResultOk) {
        CLog::Log("process", LogError, "error when reading event");
        continue;
      }
      float value = static_cast<float>(pointValue);

      if (fromController) {
        float scaled = (maximum - minimum) * value + minimum;
        if (mode == 3) {
          float reencoded = scaled;
          midi->ApplyTakeover(1, controller, channel, 3, scaled, reencoded);
          value = reencoded;
        }
        if (relative) {
          const float* cached = FindCacheEntry(target);
          const float r = (cached ? *cached : 0.0f) + (value - kRelativeCentre) * (maximum - minimum);
          value = r < minimum ? minimum : (r > maximum ? maximum : r);
        } else if (mode != 3) {
          const float* cached = FindCacheEntry(target);
          float current = cached ? *cached : 0.0f;
          if (!midi->ApplyTakeover(1, controller, channel, mode, scaled, current))
            continue;
          value = current;
        }
      }

      if (slot == 0 && ((mAllNotesOffParamId && target == *mAllNotesOffParamId) ||
                        (mAllSoundsOffParamId && target == *mAllSoundsOffParamId))) {
        AddParameterPacketOnAudioEngineQueue(record, target, 1.0f, sampleOffset, 0, handler);
        value = 0.0f;
      }
      if (!(descriptor->mIsMidiChannelParam && descriptor->mProcessorTarget != ProcessorTarget::NotTransmitted &&
            slot != 0)) {
        AddParameterPacketOnAudioEngineQueue(record, target, value, sampleOffset, slot, handler);
        UpdateValueCaches(target, value);
      }

      if (!mapping || !IsMappable(*descriptor) ||
          !((descriptor->mMappingFlags & MappingFlag::MapAssignable) != 0 || fromController) || blockDropped)
        continue;
      mScratchBaseValues.clear();
      mScratchDestinations.clear();
      mapping->CopyBaseValues(mScratchBaseValues);
      mapping->ComputeDestinations(target, value, mParamValueCache, mScratchDestinations, mScratchBaseValues,
                                   mScratchOffsets, mScratchMap);
      const uint32_t targetInstrument = SlotInstrument(slot);
      std::erase_if(mScratchDestinations, [&](const MappingRecord& destination) {
        if (SlotOf(destination.mId) != slot)
          return true;
        const ParameterDescriptor* d = FindDescriptor(destination.mId, targetInstrument);
        return !d || (d->mProcessorTarget == ProcessorTarget::NotTransmitted && d->mReverseLinkMasterId < 0);
      });
      if (mScratchDestinations.empty())
        continue;
      if (blockBase < 0) {
        // Reserved once, from the first point with destinations; later points never write
        // beyond it.
        const int32_t needed = static_cast<int32_t>(mScratchDestinations.size()) * pointCount;
        if (FreeParameterChangeRoom(data) < needed) {
          CLog::Log("process", LogError, "too many param messages in input, overflow, mappable param ",
                    descriptor->mName, " ignored");
          blockDropped = true;
          continue;
        }
        blockBase = data.mNbParamChanges;
        blockDestinations = static_cast<int32_t>(mScratchDestinations.size());
        ProcessorParamChange* changesOut = record.ParamChanges();
        for (int32_t i = 0; i < needed; ++i)
          changesOut[blockBase + i] = {kNoId, 0, 0.0f};
        data.mNbParamChanges += needed;
      }
      const int32_t used = std::min(blockDestinations, static_cast<int32_t>(mScratchDestinations.size()));
      for (int32_t k = 0; k < used; ++k) {
        uint32_t destination = mScratchDestinations[static_cast<std::size_t>(k)].mId;
        float w = mScratchDestinations[static_cast<std::size_t>(k)].mValue;
        const ParameterDescriptor* d = FindDescriptor(destination, targetInstrument);
        if (d && d->mProcessorTarget == ProcessorTarget::NotTransmitted && d->mReverseLinkMasterId >= 0) {
          destination = LinkedId(destination, *d);
          w = 1.0f - w;
          d = FindDescriptor(destination, targetInstrument);
        }
        if (float* cache = FindCacheEntry(destination))
          *cache = w;
        ProcessorParamChange packet{kNoId, 0, 0.0f};
        if (d && handler && handler->CreateParameterPacket(*d, w, packet))
          record.ParamChanges()[blockBase + k * pointCount + point] = {packet.mId, sampleOffset, packet.mValue};
      }
    }
    // Places that no packet filled would reach the engine as unusable packets.
    if (blockBase >= 0)
      CompactParameterChanges(record, blockBase);
  }
  return result;
}

void ProcessDataManager::CompactParameterChanges(ProcessDataWithBuffers& record, int32_t from) {
  ProcessorParamChange* changes = record.ParamChanges();
  int32_t write = from;
  for (int32_t read = from; read < record.mData.mNbParamChanges; ++read)
    if (changes[read].mId != kNoId)
      changes[write++] = changes[read];
  record.mData.mNbParamChanges = write;
}

bool ProcessDataManager::AddParameterPacketOnAudioEngineQueue(ProcessDataWithBuffers& record, uint32_t id, float value,
                                                              int32_t sampleOffset, uint32_t slot,
                                                              PlugInHandler* handler) {
  if (!mPlugInsManager || slot >= kSlotCount)
    return false;
  for (int32_t depth = 0; depth < kMaxLinkDepth; ++depth) {
    const uint32_t owner = SlotOf(id);
    const uint32_t instrument =
        owner == slot ? (handler ? handler->GetInstrumentIndex() : SlotInstrument(slot)) : SlotInstrument(owner);
    const ParameterDescriptor* descriptor = FindDescriptor(id, instrument);
    if (!descriptor) {
      CLog::Log("parameters", LogError, "Failed to CreateParameterPacket for param : ", "");
      return false;
    }
    if (descriptor->mProcessorTarget == ProcessorTarget::NotTransmitted) {
      if (descriptor->mReverseLinkMasterId >= 0) {
        id = LinkedId(id, *descriptor);
        value = 1.0f - value;
        continue;
      }
      if ((descriptor->mVstFlags & VstFlag::ProgramChange) == 0)
        return false;
      // The controller applies program changes on the message thread, through the timer.
      mQueues[slot].mParamOutputQueue.Push({id, 0, value});
    }
    if (owner != slot) {
      if (owner < kSlotCount)
        mQueues[owner].mSlotParamQueue.Push({id, value, sampleOffset});
      return true;
    }
    ProcessorParamChange packet{kNoId, 0, 0.0f};
    if (!handler || !handler->CreateParameterPacket(*descriptor, value, packet)) {
      CLog::Log("parameters", LogError, "Failed to CreateParameterPacket for param : ", descriptor->mName);
      return false;
    }
    packet.mSampleOffset = sampleOffset;
    if (!AppendPacket(record, packet))
      CLog::Log("process", LogError, "too many param messages in input, overflow, param ", descriptor->mName,
                " ignored");
    if (descriptor->mPreProcessorParamIndex) {
      packet.mId = static_cast<uint32_t>(*descriptor->mPreProcessorParamIndex);
      if (!AppendPacket(record, packet))
        CLog::Log("process", LogError, "too many param messages in input, overflow, param ", descriptor->mName,
                  " ignored");
    }
    return true;
  }
  return false;
}

void ProcessDataManager::UpdateValueCaches(uint32_t id, float value) {
  IParamMappingMgr* mapping = mController ? mController->GetParamMappingMgr() : nullptr;
  // A chain of one-to-one links never has more links than the instrument has parameters; a
  // longer walk is a loop.
  const InstrumentParamDesc* set = FindInstrument(SlotInstrument(SlotOf(id)));
  const std::size_t maxLinks =
      set ? set->GetVstParamDescriptors().size() + set->GetInternalParamDescriptors().size() : 0;
  for (std::size_t link = 0;; ++link) {
    if (float* entry = FindCacheEntry(id))
      *entry = value;
    const ParameterDescriptor* descriptor = FindDescriptor(id, SlotInstrument(SlotOf(id)));
    if (!descriptor || !mapping || !IsMappable(*descriptor))
      return;
    if (descriptor->mMappingCount == 1 && descriptor->mMappedSlot == -1) {
      const std::optional<uint32_t> next = mapping->FindMappedParam(id);
      if (!next || link + 1 >= maxLinks)
        return;
      id = *next;
      continue;
    }
    if (descriptor->mMappingCount == 1) {
      const std::optional<uint32_t> next = mapping->FindMappedParam(id);
      if (!next || (*next & ~kInternalBit) >= 3 * kSlotIdRange)
        return;
      const float offset = mapping->GetMappingOffset(*next, mScratchOffsets);
      if (float* entry = FindCacheEntry(*next))
        *entry = std::clamp(value + offset, 0.0f, 1.0f);
      return;
    }
    if (SlotOf(id) == 0 && SlotInstrument(0) == kMultiHostInstrument && descriptor->mMappingCount > 4) {
      mScratchBaseValues.clear();
      mScratchDestinations.clear();
      mapping->CopyBaseValues(mScratchBaseValues);
      mapping->ComputeDestinations(id, value, mParamValueCache, mScratchDestinations, mScratchBaseValues,
                                   mScratchOffsets, mScratchMap);
      for (const MappingRecord& destination : mScratchDestinations) {
        const uint32_t destinationSlot = SlotOf(destination.mId);
        if (destinationSlot < 1)
          continue;
        const ParameterDescriptor* d = FindDescriptor(destination.mId, SlotInstrument(destinationSlot));
        if (d && IsMappable(*d) && d->mMappingCount > 1)
          if (float* entry = FindCacheEntry(destination.mId))
            *entry = destination.mValue;
      }
    }
    return;
  }
}

} // namespace Norvane::WrapperLib
