#pragma once

#include "processorsdk/ProcessorRecords.h"
#include "wrapperlib/src/NorvaneProcessor/IParamMappingMgr.h"
#include "wrapperlib/src/NorvaneProcessor/LoadMeterHistory.h"
#include "wrapperlib/src/NorvaneProcessor/SpscRing.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Norvane::WrapperLib {

class IAudioMidiOutputQueue;
class IParametersModifier;
class IParamManager;
class InstrumentParamDesc;
class OutputMidiManager;
class PlugInHandler;
class PlugInsManager;
class ProcessDataWithBuffers;
struct ParameterDescriptor;

// The exchange point between the message thread (editor, controller, parameters) and the
// threads that run the engine slots. Per slot it owns lock-free single-producer single-consumer
// queues in one block allocated at construction, fills the audio, parameter and MIDI part of the
// slot's process record once per host block, and runs a 20 ms timer on the message thread that
// applies what the engines report back.
//
// Threads: construction, SetUp, SetUpSlot, ClearSlotQueues, SetUpFeedbackStreams,
// PushParamDataToProcessorFromUIThread and the timer run on the message thread;
// SetUpNorvaneProcessData, SetUpAudio, SetUpParams and SetUpMidi on the thread that processes the
// slot, where they neither allocate nor lock.
class ProcessDataManager : public juce::Timer {
public:
  static constexpr uint32_t kSlotCount = 4;
  static constexpr uint32_t kCacheSlotCount = 3;
  static constexpr uint32_t kSlotIdRange = 1000000;
  static constexpr uint32_t kInternalBit = 0x80000000u;
  static constexpr int32_t kTimerIntervalMs = 20;
  static constexpr uint32_t kOwnInstrument = 52;
  static constexpr uint32_t kMultiHostInstrument = 60;
  static constexpr uint32_t kKeyboardNoteCount = 128;

  static constexpr std::size_t kMessageInputPlaces = 4096;
  static constexpr std::size_t kParamInputPlaces = 16384;
  static constexpr std::size_t kSlotParamPlaces = 1792;
  static constexpr std::size_t kMidiInputPlaces = 1024;
  static constexpr std::size_t kMidiTransferPlaces = 1024;
  static constexpr std::size_t kMessageOutputPlaces = 512;
  static constexpr std::size_t kOutputArenaBytes = 40961;
  static constexpr std::size_t kParamOutputPlaces = 4096;
  static constexpr std::size_t kDataReturnPlaces = 4096;
  static constexpr int32_t kMaxOutputDataPerBlock = 512;
  static constexpr uint64_t kArenaWrapPosition = 32768;
  static constexpr uint64_t kMaxArenaPayload = 8192;
  static constexpr int32_t kMaxMessagesPerTick = 514;
  static constexpr int32_t kMaxFreesPerTick = 4098;
  static constexpr int32_t kChangeSourceEngine = 3;

  // A data change: processor parameter id and a heap block (new uint8_t[]) of mSize bytes.
  struct DataMessage {
    uint32_t mId = 0;
    uint64_t mSize = 0;
    uint8_t* mData = nullptr;
  };
  struct ParamInputEntry {
    int32_t mInstrument = 0;
    uint32_t mId = 0;
    float mValue = 0.0f;
  };
  struct SlotParamEntry {
    uint32_t mId = 0;
    float mValue = 0.0f;
    int32_t mSampleOffset = 0;
  };
  // An engine data packet on its way to the message thread: its payload lies in the arena or in
  // a heap block of its own.
  struct OutputDataMessage {
    uint32_t mId = 0;
    uint32_t mInArena = 0;
    uint64_t mSize = 0;
    uint8_t* mPayload = nullptr;
  };
  struct ParamPacket {
    uint32_t mId = 0;
    int32_t mSampleOffset = 0;
    float mValue = 0.0f;
  };

  struct SlotQueues {
    SpscRing<DataMessage, kMessageInputPlaces> mMessageInputQueue;
    SpscRing<ParamInputEntry, kParamInputPlaces> mParamInputQueue;
    SpscRing<SlotParamEntry, kSlotParamPlaces> mSlotParamQueue;
    SpscRing<NorvaneMIDIPacket, kMidiInputPlaces> mMidiInputQueue;
    SpscRing<NorvaneMIDIPacket, kMidiTransferPlaces> mMidiTransferQueue;
    SpscRing<OutputDataMessage, kMessageOutputPlaces> mMessageOutputQueue;
    std::array<uint8_t, kOutputArenaBytes> mOutputArena;
    std::atomic<uint64_t> mArenaConsumerPosition{0};
    uint64_t mArenaProducerPosition = 0;
    SpscRing<ParamPacket, kParamOutputPlaces> mParamOutputQueue;
    SpscRing<DataMessage, kDataReturnPlaces> mDataReturnQueue;
  };

  // The held notes of a slot: bits of notes 0..63 and 64..127.
  using NoteSet = std::array<uint64_t, 2>;

  ProcessDataManager();
  ~ProcessDataManager() override;
  ProcessDataManager(const ProcessDataManager&) = delete;
  ProcessDataManager& operator=(const ProcessDataManager&) = delete;

  // --- Set-up and audio buses ---
  void SetUp(IParametersModifier* controller, PlugInsManager* plugInsManager);
  void SetUpSlot(uint32_t slot);
  // False when the slot cannot be prepared (not set up, slot out of range) or SetUpParams failed.
  bool SetUpNorvaneProcessData(const Steinberg::Vst::ProcessData& host, ProcessDataWithBuffers& record, uint32_t slot,
                               PlugInHandler* handler, bool withParameters);
  // The record's mNbInputs and mNbAuxInputs hold the processor's declared counts on entry.
  void SetUpAudio(const Steinberg::Vst::ProcessData& host, ProcessDataWithBuffers& record, PlugInHandler* handler);
  void ClearSlotQueues(uint32_t slot, bool withMidi);
  void SetUpFeedbackStreams(uint32_t slot, uint32_t count, float sampleRate);

  // --- Per-block input ---
  bool SetUpParams(Steinberg::Vst::IParameterChanges* changes, ProcessDataWithBuffers& record, uint32_t slot,
                   PlugInHandler* handler);
  bool AddParameterPacketOnAudioEngineQueue(ProcessDataWithBuffers& record, uint32_t id, float value,
                                            int32_t sampleOffset, uint32_t slot, PlugInHandler* handler);
  void UpdateValueCaches(uint32_t id, float value);
  void SetUpMidi(const Steinberg::Vst::ProcessData& host, ProcessDataWithBuffers& record, uint32_t slot,
                 PlugInHandler* handler, int32_t* slotMidiState);
  void StoreMidiEvent(uint32_t slot, PlugInHandler* handler, ProcessDataWithBuffers& record,
                      const NorvaneMIDIPacket& packet, int32_t* slotMidiState);
  // False when the event is not passed on to the engine.
  static bool HostEventToNorvaneMIDIPacket(const Steinberg::Vst::Event& event, NorvaneMIDIPacket& packet);
  // Message thread: applies or queues one change of an engine parameter; data points to a float
  // for a value parameter, to the bytes of a data parameter.
  bool PushParamDataToProcessorFromUIThread(uint32_t id, const void* data, uint64_t size);

  // --- Product hooks ---
  virtual void OnSetUpMidi(uint32_t slot, PlugInHandler* handler, const Steinberg::Vst::ProcessData& host,
                           ProcessDataWithBuffers& record, int32_t* slotMidiState);
  virtual void OnSendMidiToHost(uint32_t slot, ProcessDataWithBuffers& record);
  virtual bool AcceptMidiEvent(uint32_t slot, PlugInHandler* handler, ProcessDataWithBuffers& record, uint32_t word,
                               int32_t sampleOffset, bool fromHost);

  void timerCallback() override;

  // --- Output side (the slot's processing thread) ---
  // Moves what the engine produced in the block out of the record; false for a bad slot or
  // instrument. `withOutputs` false: the block ran as audio only.
  bool TearDownNorvaneProcessData(ProcessDataWithBuffers& record, const Steinberg::Vst::ProcessData& host,
                                  uint32_t slot, PlugInHandler* handler, bool withOutputs);
  bool AddParameterPacketOnOutputQueue(const ParamPacket& packet, uint32_t slot);
  static bool NorvaneMIDIPacketToVst3Event(const NorvaneMIDIPacket& packet, Steinberg::Vst::Event& event);
  // Consumer side of mMessageOutputQueue. Both throw std::logic_error when the messages are not
  // released in the order they were placed ("forgot to free", "invalid free", "double free").
  static bool PopOutputMessage(SlotQueues& queues, OutputDataMessage& message);
  static void ReleaseOutputMessage(SlotQueues& queues, OutputDataMessage& message);
  // Data messages that found mDataReturnQueue full and wait for the next block.
  std::size_t GetPendingReturnCount(uint32_t slot) const { return mPendingReturns[slot].size(); }

  // --- State, for the controller, the mixer and the output side ---
  bool IsSetUp() const { return mIsSetUp.load(); }
  IParametersModifier* GetController() const { return mController; }
  SlotQueues& GetQueues(uint32_t slot) { return mQueues[slot]; }
  const SlotValueCache& GetValueCache(uint32_t slot) const { return mParamValueCache[slot]; }
  // The cache entry of a parameter, null when the id has none.
  float* FindCacheEntry(uint32_t id);
  int32_t GetNbNotesOn(uint32_t slot) const { return mNbNotesOn[slot]; }
  const NoteSet& GetNotesOn(uint32_t slot) const { return mNotesOn[slot]; }
  std::atomic<bool>& OutputOverflow(uint32_t slot) { return mOutputOverflow[slot]; }
  std::size_t GetFeedbackStreamCount(uint32_t slot) const { return mFeedbackStreams[slot].size(); }
  LoadMeterHistory& GetFeedbackStream(uint32_t slot, std::size_t index) { return *mFeedbackStreams[slot][index]; }
  std::optional<uint32_t> GetAllNotesOffParamId() const { return mAllNotesOffParamId; }
  std::optional<uint32_t> GetAllSoundsOffParamId() const { return mAllSoundsOffParamId; }
  std::optional<uint32_t> GetKeyboardNoteParamId() const { return mKeyboardNoteParamId; }
  std::optional<uint32_t> GetSlotKeyboardNoteParamId(uint32_t slot) const { return mSlotKeyboardNoteParamIds[slot]; }
  std::optional<uint32_t> GetMidiChannelParamId() const { return mMidiChannelParamId; }
  OutputMidiManager* GetOutputMidiManager() const { return mOutputMidiManager; }

  static uint32_t SlotOf(uint32_t id) { return (id & ~kInternalBit) / kSlotIdRange; }

protected:
  // The descriptor of a parameter in an instrument; null when the instrument or the parameter is
  // unknown. Allocates nothing and takes no lock once the instrument was seen.
  const ParameterDescriptor* FindDescriptor(uint32_t id, uint32_t instrument);
  InstrumentParamDesc* FindInstrument(uint32_t instrument);
  uint32_t SlotInstrument(uint32_t slot) const;

  std::atomic<bool> mIsSetUp{false};
  IParametersModifier* mController = nullptr;
  PlugInsManager* mPlugInsManager = nullptr;

private:
  bool AppendPacket(ProcessDataWithBuffers& record, const ProcessorParamChange& packet);
  void AppendWithPreProcessor(ProcessDataWithBuffers& record, const ParameterDescriptor& descriptor,
                              ProcessorParamChange packet);
  void AddMappingDestinations(ProcessDataWithBuffers& record, uint32_t slot, PlugInHandler* handler,
                              const ParameterDescriptor& descriptor, uint32_t target, float value, int32_t sampleOffset,
                              int32_t point, int32_t pointCount, int32_t& base, int32_t& reserved, bool& dropped);
  void CompactParameterChanges(ProcessDataWithBuffers& record, int32_t from);
  // The arena place of a payload of `size` bytes, null when the arena has none.
  static uint8_t* PlaceInArena(SlotQueues& queues, uint64_t size);
  void MoveOutputData(NorvaneProcessData& data, uint32_t slot, uint32_t instrument);
  void MoveOutputValues(NorvaneProcessData& data, uint32_t slot, uint32_t instrument, PlugInHandler* handler);
  void ReturnDataChanges(NorvaneProcessData& data, uint32_t slot);
  void WriteFeedbackStreams(const NorvaneProcessData& data, uint32_t slot);
  void TrackNoteEvents(const NorvaneMIDIPacket* packets, int32_t count, uint32_t slot);
  // The plug-in id of the parameter bound to a processor parameter in the slot, with its
  // descriptor; null, after a log line, when none is.
  const ParameterDescriptor* FindBoundParameter(int32_t processorId, uint32_t slot, uint32_t instrument,
                                                uint32_t& parameterId);
  void DrainSlot(uint32_t slot, IParamManager& edits);

  juce::ScopedJuceInitialiser_GUI mJuceInitialiser;
  std::unique_ptr<SlotQueues[]> mQueues;
  std::array<std::atomic<bool>, kSlotCount> mOutputOverflow{};
  std::vector<MappingRecord> mScratchBaseValues;
  std::vector<MappingRecord> mScratchDestinations;
  MappingScratchMap mScratchOffsets;
  MappingScratchMap mScratchMap;
  ProcessValueCaches mParamValueCache;
  std::optional<uint32_t> mAllSoundsOffParamId;
  std::optional<uint32_t> mAllNotesOffParamId;
  std::optional<uint32_t> mKeyboardNoteParamId;
  std::array<std::optional<uint32_t>, kSlotCount> mSlotKeyboardNoteParamIds{};
  std::optional<uint32_t> mMidiChannelParamId;
  OutputMidiManager* mOutputMidiManager = nullptr;
  IAudioMidiOutputQueue* mAudioMidiOutput = nullptr;
  // Per slot, reserved for kDataReturnPlaces: returned data kept while mDataReturnQueue is full.
  std::array<std::vector<DataMessage>, kSlotCount> mPendingReturns;
  // Per slot: slots may be processed on different threads.
  static constexpr uint32_t kNoNote = 0xFFFFFFFFu;
  std::array<std::array<ParamPacket, kKeyboardNoteCount>, kSlotCount> mNoteStates{};
  std::array<NoteSet, kSlotCount> mNotesOn{};
  std::array<int32_t, kSlotCount> mNbNotesOn{};
  std::array<std::vector<std::unique_ptr<LoadMeterHistory>>, kSlotCount> mFeedbackStreams;
  // Instrument number -> its descriptor set, filled on first use (sets live until unload).
  static constexpr uint32_t kInstrumentLookupSize = 256;
  std::array<std::atomic<InstrumentParamDesc*>, kInstrumentLookupSize> mInstruments{};
};

} // namespace Norvane::WrapperLib
