#pragma once

#include "processorsdk/IProcessor.h"
#include "wrapperlib/src/NorvaneProcessor/CallbackRef.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessDataWithBuffers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Norvane::WrapperLib {

// The last value sampled for a recently changed parameter, kept so that the next stretch or
// host block can interpolate from it. The stamp is the written-time counter when it was made.
struct RememberedValue {
  uint32_t mId;
  int32_t mOffset;
  float mValue;
  uint32_t mStamp;
};

// A list as the parameter sampling sees it: its count, its entries and its capacity.
template <typename Entry>
struct ListView {
  int32_t& mCount;
  Entry* mEntries;
  int32_t mCapacity;
};

// Cuts host blocks of any size into engine blocks of the processor's block size, runs the
// processor once per complete engine block through a callback and hands the engine's audio,
// MIDI and output values back one engine block late, or at once when the host block size is
// fixed to a multiple of the engine block size. Everything is allocated at set-up.
class Rebufferizer {
public:
  static constexpr int32_t kMaxChannelFrames = 4096;
  static constexpr int32_t kMaxRememberedValues = 16384;
  static constexpr int32_t kMaxOutputDataPackets = 4096;

  using EngineBlockCallback = CallbackRef<bool(NorvaneProcessData&)>;
  using ValueGetter = CallbackRef<float(uint32_t)>;

  Rebufferizer();
  ~Rebufferizer();
  Rebufferizer(const Rebufferizer&) = delete;
  Rebufferizer& operator=(const Rebufferizer&) = delete;

  // Sizes the channel blocks to the description's channel counts and resets.
  void SetUp(const Info_V6& info, uint32_t idOffset);
  // Silences the outputs and forgets the partial engine block and its transport.
  void Reset();
  // The engine block size in use (the caller keeps it within 1 .. 4095).
  void SetEngineBlockSize(uint32_t frames);
  uint32_t GetEngineBlockSize() const { return mInfo.mBlockSize; }
  // The host block size that every host block must have (the standalone set-up), or none.
  void SetFixedHostBlockSize(std::optional<uint32_t> frames);
  std::optional<uint32_t> GetFixedHostBlockSize() const { return mFixedHostBlockSize; }

  const Info_V6& GetInfo() const { return mInfo; }
  uint32_t GetIdOffset() const { return mIdOffset; }
  bool IsSetUp() const { return mIsSetUp; }
  int32_t GetFillPosition() const { return mFill; }
  // Engine blocks that the last Process ran.
  int32_t GetBlocksRun() const { return mBlocksRun; }

  // Runs one host block. False when the block's channel layout does not fit the set-up.
  bool Process(NorvaneProcessData& host, ValueGetter getter, EngineBlockCallback engineBlock);

  // Appends to `engine` one value per parameter changed in `host` for the engine block that
  // starts at host frame `position`, interpolating between the change points around it.
  void SampleParameterChanges(ListView<const ProcessorParamChange> host, ListView<ProcessorParamChange> engine,
                              ListView<RememberedValue> remembered, int32_t position, int32_t span,
                              int32_t writeOffset, bool shortHostBlock, ValueGetter getter);
  // The same sampling, stored into the remembered values (updating the first `searchCount`
  // entries in place, appending otherwise).
  void RememberParameterValues(ListView<const ProcessorParamChange> host, ListView<RememberedValue> remembered,
                               ListView<RememberedValue> previous, int32_t position, int32_t span,
                               int32_t writeOffset, bool shortHostBlock, ValueGetter getter, int32_t searchCount);

  // The engine block's record (what the processor is given).
  ProcessDataWithBuffers& EngineRecord() { return mEngine; }
  // Room for output data packets whose ids must be shifted by a non-zero id offset.
  OutputDataPacket* RebasedDataPackets() { return mRebasedDataPackets.get(); }

  const RememberedValue* RememberedValues() const { return mRemembered.get(); }
  int32_t RememberedCount() const { return mRememberedCount; }

private:
  struct ChannelGroup {
    std::vector<std::vector<float>> mBlocks;
    std::vector<float*> mPointers;
    void Resize(uint32_t channels);
  };

  void PrepareRecord(NorvaneProcessData& record, const NorvaneProcessData& host) const;
  void CopyInputs(const NorvaneProcessData& host, int32_t from, int32_t frames);
  void RetimeMidi(const NorvaneProcessData& host, int32_t from, int32_t frames);
  void Deliver(NorvaneProcessData& source, NorvaneProcessData& host, int32_t to, int32_t frames, bool consume);
  void MoveOutputToDelivery();
  void CopyRememberedIntoEngineBlock(const NorvaneProcessData& host);
  void AfterStretch(ListView<const ProcessorParamChange> host, int32_t position, int32_t length, bool shortHostBlock,
                    ValueGetter getter);
  bool HostChangesHold(const NorvaneProcessData& host, uint32_t id) const;

  // The sampling both operations share; `findShort` looks a parameter up in the list that a
  // short host block falls back on, `emit` stores one sampled value.
  template <typename FindShort, typename Emit>
  void SampleGroups(ListView<const ProcessorParamChange> host, ListView<RememberedValue> remembered, int32_t position,
                    int32_t span, int32_t writeOffset, bool shortHostBlock, ValueGetter getter, FindShort&& findShort,
                    Emit&& emit);

  Info_V6 mInfo;
  ChannelGroup mInputs;
  ChannelGroup mAuxInputs;
  ChannelGroup mOutputs;
  ChannelGroup mAuxOutputs;
  ProcessDataWithBuffers mEngine;
  ProcessDataWithBuffers mDelivery;
  std::unique_ptr<RememberedValue[]> mRemembered;
  int32_t mRememberedCount = 0;
  std::unique_ptr<OutputDataPacket[]> mRebasedDataPackets;
  int32_t mFill = 0;
  uint32_t mIdOffset = 0;
  float mBlockTempo = 0.0f;
  float mBlockPosition = 0.0f;
  bool mBlockPlaying = false;
  std::optional<uint32_t> mFixedHostBlockSize;
  int32_t mBlocksRun = 0;
  uint32_t mWrittenTime = 1; // W: advanced per stretch (short host blocks) or per engine block
  uint32_t mReadTime = 0;    // K: remembered values stamped after it are still to be replayed
  int32_t mPortCount = 0;
  bool mIsSetUp = false;
};

} // namespace Norvane::WrapperLib
