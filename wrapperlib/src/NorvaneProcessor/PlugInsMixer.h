#pragma once

#include "basictools/PerfLogger.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessDataManager.h"
#include "wrapperlib/src/NorvaneProcessor/TransitionRecord.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Norvane::JuceNorvaneLib::Performance {
class IPerformanceManager;
}

namespace Norvane::WrapperLib {

class PlugInHandler;
class PlugInsManager;
class ProcessDataWithBuffers;

// Runs the engines of the plug-in's slots once per host block. Runner 0 runs slot 0's current
// engine, runner 3 its outgoing engine during a preset transition, runners 1 and 2 the part
// slots (or both engines of one part slot in transition), whose stereo outputs feed slot 0's
// inputs. Runner 2 may run on the mixer's one worker thread while runner 1 runs on the audio
// thread. The mixer also fades outgoing engines, reports readiness back through the transition
// record, measures itself and publishes a smoothed DSP load.
//
// Threads: construction, SetSampleRate and SetActive on the controller's set-up thread, which
// the host keeps apart from processing; Process on the audio thread, where nothing allocates and
// no lock is taken but the worker's hand-over lock.
class PlugInsMixer {
public:
  static constexpr int32_t kMaxFrames = 4096;
  static constexpr int32_t kRunnerCount = 4;
  static constexpr int32_t kWorkerRunner = 2;
  static constexpr uint32_t kNoLoadParameter = 0xFFFFFFFFu;

  // Probe columns of the statistics handle.
  enum Probe : int {
    kProbeProcess = 0,
    kProbeSlot0 = 1,     // current engines: slot + 1
    kProbeOutgoing0 = 4, // outgoing engines: slot + 4
    kProbeAudioWait = 7,
    kProbeCallback = 8,
    kProbeCount = 13,
  };

  // Nanoseconds on a monotonic scale; by default the time-stamp counter calibrated by PerfLogger.
  using Clock = std::function<int64_t()>;

  PlugInsMixer(PlugInsManager* plugIns, ProcessDataManager* dataManager);
  ~PlugInsMixer();
  PlugInsMixer(const PlugInsMixer&) = delete;
  PlugInsMixer& operator=(const PlugInsMixer&) = delete;

  // A rate of 0 or less is refused with a log line.
  void SetSampleRate(float sampleRate, std::optional<uint32_t> maxBlockSize);
  // Starts (two or more slots) or stops the worker; throws std::system_error when a thread
  // cannot be started or joined.
  void SetActive(bool active);
  // One host block. False when nothing was rendered: the controller then handles the outputs.
  bool Process(const Steinberg::Vst::ProcessData& host, TransitionRecord& transition);

  void SetStatisticsSink(JuceNorvaneLib::Performance::IPerformanceManager* sink) { mStatisticsSink = sink; }
  void SetLoadParameterId(uint32_t id) { mLoadPacket.mId = id; }

  // Fades `count` samples by a ramp starting at `gain` and falling by `step` per sample, four
  // lanes at a time from the first 16-byte boundary; every gain is clamped to [0, 1].
  static void ApplyFadeRamp(float* samples, int32_t count, float gain, float step);

  // --- Inspection and test seams ---
  void SetClock(Clock clock);
  // Called on the worker thread right after it starts waiting for work and right before it ends.
  void SetWorkerHooks(std::function<void()> entered, std::function<void()> leaving);
  bool IsActive() const { return mActive; }
  bool HasWorkerThread() const { return mWorker.joinable(); }
  float GetSampleRate() const { return mSampleRate; }
  float GetSmoothedLoad() const { return mSmoothedLoad; }
  int32_t GetReadBackPeriod() const { return mReadBackPeriod; }
  bool GetReadBackFlag(uint32_t slot) const { return mReadBackFlags[slot]; }
  PerfLogger::ProbeSet& GetStatistics() { return *mStatistics; }
  // The probe's last recorded value (nanoseconds), -1 before any.
  int64_t GetLastProbeValue(int probe) const { return mLastProbeValue[static_cast<size_t>(probe)]; }
  bool IsRunnerActive(int32_t runner) const { return mRunners[static_cast<size_t>(runner)].mActive; }
  // The slot MIDI state the runner's events were prepared with in the last block.
  int32_t GetSlotMidiState(int32_t runner) const { return mSlotMidiStates[static_cast<size_t>(runner)]; }

private:
  struct SlotRunner {
    int32_t mSlot = 0;
    bool mOutgoing = false;
    std::atomic<int32_t> mIdle{0};
    std::shared_ptr<std::mutex> mMutex;
    std::condition_variable mCondition;
    std::atomic<int32_t> mSpin{0};
    bool mActive = false;
    std::unique_ptr<ProcessDataWithBuffers> mRecord;
    PlugInHandler* mHandler = nullptr;
    int64_t mTimePerSample = 0;
    float mLoad = 0.0f;
    std::array<float*, 2> mOutputs{};
    std::array<float*, 4> mInputs{};
    std::array<float*, 2> mAuxInputs{};
  };

  struct Block {
    const Steinberg::Vst::ProcessData* mHost = nullptr;
    TransitionRecord* mTransition = nullptr;
    uint32_t mSlots = 0;
  };

  bool RunSlots();
  bool ClaimCurrentEngine(uint32_t slot, SlotRunner& runner);
  bool ClaimOutgoingEngine(uint32_t slot, SlotRunner& runner);
  int32_t PrepareWorkerRunner(SlotRunner& runner);
  int32_t SetUpRunner(int32_t index);
  void SetTransport(SlotRunner& runner, uint32_t version);
  void RouteSlotInputs(int32_t index);
  void PrepareRunnerEvents(int32_t index, int32_t& slotMidiState);
  int64_t RunRunner(SlotRunner& runner);
  void FinishRunner(SlotRunner& runner);
  void SumTransitionOutputs(int32_t frames);
  void ServiceWaitingSlot(uint32_t slot);
  int32_t ApplyParametersOnly(Steinberg::Vst::IParameterChanges* changes, uint32_t slot, PlugInHandler& handler);
  bool AllSlotsReady(uint32_t slots);
  void StartFade(uint32_t slot, int32_t kind);
  void ReleaseSlotClaims();
  void ResetMidiCcHelpers(bool offline, bool playing);
  void WakeRunner(SlotRunner& runner);
  int64_t WaitForWorker();
  static void SlotWorkerThread(PlugInsMixer* mixer, int32_t index);

  int64_t Now() const { return mClock(); }
  void StartProbe(int probe) { mProbeStart[static_cast<size_t>(probe)] = Now(); }
  // Records accumulated time plus the time since the start (nothing when both are 0); answers it.
  int64_t RecordProbe(int probe);
  float* Pair(int32_t pair, int32_t channel) { return mPairs[static_cast<size_t>(pair)][static_cast<size_t>(channel)]; }

  std::unique_ptr<ProcessDataWithBuffers> mScratch;
  PlugInsManager* mPlugIns;
  ProcessDataManager* mDataManager;
  // Three stereo pairs (pair k belongs to runner k + 1) and a silent channel, in one aligned block.
  std::unique_ptr<float[]> mBufferBlock;
  std::array<std::array<float*, 2>, 3> mPairs{};
  float* mSilence = nullptr;

  float mSmoothedLoad = 0.0f;
  float mLoadReportCount = 0.0f;
  float mMaxWorkerLoad = 0.0f;
  PerfLogger::ProbeSetPtr mStatistics;
  std::array<int64_t, kProbeCount> mProbeStart{};
  std::array<int64_t, kProbeCount> mProbeAccumulated{};
  std::array<int64_t, kProbeCount> mLastProbeValue{};
  JuceNorvaneLib::Performance::IPerformanceManager* mStatisticsSink = nullptr;
  float mSampleRate = 44100.0f;
  ProcessDataManager::ParamPacket mLoadPacket{kNoLoadParameter, 0, 0.0f};
  int32_t mReadBackPeriod = 1320;
  int32_t mReadBackCount = 0;
  std::array<bool, 3> mReadBackFlags{};
  bool mActive = false;
  std::atomic<bool> mStopWorker{false};
  std::thread mWorker;
  std::array<SlotRunner, kRunnerCount> mRunners;
  Block mBlock;
  Clock mClock;
  std::function<void()> mWorkerEntered;
  std::function<void()> mWorkerLeaving;
  std::atomic<bool> mWorkerFailureLogged{false};
  std::array<int32_t, kRunnerCount> mSlotMidiStates{};
};

} // namespace Norvane::WrapperLib
