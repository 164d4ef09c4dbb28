#include "wrapperlib/src/NorvaneProcessor/PlugInsMixer.h"

#include "basictools/Log.h"
#include "basictools/perf/TimeStampCounter.h"
#include "jucenorvanelib/src/performance/IPerformanceManager.h"
#include "processorsdk/IProcessor.h"
#include "wrapperlib/src/NorvaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessDataWithBuffers.h"

#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>

#include <pthread.h>
#include <sched.h>
#include <xmmintrin.h>

namespace Norvane::WrapperLib {

using Steinberg::Vst::ProcessContext;
using Steinberg::Vst::ProcessData;

namespace {

constexpr size_t kChannelFloats = PlugInsMixer::kMaxFrames;
// Three stereo pairs and the silent channel.
constexpr size_t kBufferChannels = 7;

// Reported once per process, whatever the number of instances that fill their queues.
std::atomic<bool> gStatisticsQueueFullReported{false};

void ClearChannel(float* channel, int32_t frames) {
  if (channel && frames > 0)
    std::memset(channel, 0, sizeof(float) * static_cast<size_t>(frames));
}

// destination += source, four samples at a time, then the rest one by one.
void AddChannel(float* destination, const float* source, int32_t frames) {
  if (!destination || !source)
    return;
  int32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    const __m128 sum = _mm_add_ps(_mm_loadu_ps(destination + i), _mm_loadu_ps(source + i));
    _mm_storeu_ps(destination + i, sum);
  }
  for (; i < frames; ++i)
    destination[i] += source[i];
}

bool IsOffline(const ProcessData& host) { return host.processMode == Steinberg::Vst::kOffline; }

} // namespace

PlugInsMixer::PlugInsMixer(PlugInsManager* plugIns, ProcessDataManager* dataManager)
    : mScratch(std::make_unique<ProcessDataWithBuffers>()), mPlugIns(plugIns), mDataManager(dataManager) {
  // 16-byte aligned channels: the fade ramp and the sums run on whole vectors.
  mBufferBlock = std::make_unique<float[]>(kBufferChannels * kChannelFloats + 4);
  float* base = mBufferBlock.get();
  while (reinterpret_cast<uintptr_t>(base) % 16 != 0)
    ++base;
  std::fill(base, base + kBufferChannels * kChannelFloats, 0.0f);
  for (size_t pair = 0; pair < 3; ++pair)
    for (size_t channel = 0; channel < 2; ++channel)
      mPairs[pair][channel] = base + (pair * 2 + channel) * kChannelFloats;
  mSilence = base + 6 * kChannelFloats;

  mStatistics = PerfLogger::CreateProbeSet({"process", "slot0", "slot1", "slot2", "slot0'", "slot1'", "slot2'",
                                            "audio wait", "callback", "slot1 wait", "slot2 wait", "slot1 sleep",
                                            "slot2 sleep"});
  mLastProbeValue.fill(-1);
  const double nanosPerTick = mStatistics->GetMicrosPerTick() * 1000.0;
  mClock = [nanosPerTick] { return static_cast<int64_t>(double(ReadTimeStampCounter()) * nanosPerTick); };

  for (size_t r = 0; r < mRunners.size(); ++r) {
    SlotRunner& runner = mRunners[r];
    runner.mMutex = std::make_shared<std::mutex>();
    runner.mRecord = std::make_unique<ProcessDataWithBuffers>();
    if (r > 0) {
      runner.mOutputs[0] = mPairs[r - 1][0];
      runner.mOutputs[1] = mPairs[r - 1][1];
    }
  }
  mStopWorker.exchange(false);
}

PlugInsMixer::~PlugInsMixer() {
  try {
    SetActive(false);
  } catch (const std::exception& error) {
    CLog::Log("exit", LogError, "PlugInsMixer : stopping the worker failed: ", error.what());
  }
  if (mWorker.joinable())
    mWorker.detach();
}

void PlugInsMixer::SetClock(Clock clock) { mClock = std::move(clock); }

void PlugInsMixer::SetWorkerHooks(std::function<void()> entered, std::function<void()> leaving) {
  mWorkerEntered = std::move(entered);
  mWorkerLeaving = std::move(leaving);
}

void PlugInsMixer::SetSampleRate(float sampleRate, std::optional<uint32_t> maxBlockSize) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(sampleRate));
  CLog::Log("init", LogNotice, "PlugInsMixer : set sample rate to ", text);
  if (!(sampleRate > 0.0f)) {
    // A rate of 0 would make the read-back period 0 and the load divide by zero.
    CLog::Log("init", LogError, "PlugInsMixer : refused sample rate ", text);
    return;
  }
  mSampleRate = sampleRate;
  if (mPlugIns) {
    mPlugIns->SetSampleRate(sampleRate);
    mPlugIns->SetMaxBlockSize(maxBlockSize);
    for (auto* slots : {&mPlugIns->GetSlots(), &mPlugIns->GetPreviousSlots(), &mPlugIns->GetStagedSlots()})
      for (PlugInSlot& slot : *slots)
        mPlugIns->SetUpPluginSlot(slot);
    for (auto* slots : {&mPlugIns->GetSlots(), &mPlugIns->GetPreviousSlots(), &mPlugIns->GetStagedSlots()})
      for (PlugInSlot& slot : *slots)
        if (slot.mHandler)
          slot.mHandler->GetRebufferizer().Reset();
  }
  mStatistics->SetProbeName(kProbeProcess, "process@" + std::to_string(static_cast<int64_t>(sampleRate)));
  mReadBackPeriod = std::max(1, static_cast<int32_t>(sampleRate * 0.03f));
  mReadBackCount = 0;
}

void PlugInsMixer::SetActive(bool active) {
  if (!active && mActive) {
    SlotRunner& first = mRunners[0];
    if (first.mActive) {
      if (mPlugIns)
        mPlugIns->ReleaseSlotClaim(0);
      first.mActive = false;
    }
    first.mRecord->mData.mNbFrames = 0;
    RecordProbe(kProbeCallback);
  }
  if (!mPlugIns || mPlugIns->GetSlotCount() < 2) {
    mActive = active;
    return;
  }
  SlotRunner& worker = mRunners[kWorkerRunner];
  if (active && !mActive) {
    mStopWorker.store(false);
    worker.mIdle.store(0); // the new thread raises it once it is ready to wait
    mWorker = std::thread(&PlugInsMixer::SlotWorkerThread, this, kWorkerRunner);
    while (worker.mIdle.load() != 1)
      _mm_pause();
    mActive = true;
  } else if (!active && mActive) {
    mStopWorker.store(true);
    if (mWorker.joinable()) {
      WakeRunner(worker);
      mWorker.join();
    }
    for (uint32_t slot = 1; slot < 3; ++slot)
      if (mPlugIns->GetSlotBusy(slot) == PlugInsManager::kSlotProcessing)
        mPlugIns->ReleaseSlotClaim(slot);
    for (uint32_t slot = 0; slot < 3; ++slot)
      mPlugIns->ReleasePreviousSlotClaim(slot);
    for (SlotRunner& runner : mRunners)
      runner.mActive = false;
    mActive = false;
  }
}

void PlugInsMixer::WakeRunner(SlotRunner& runner) {
  runner.mIdle.store(0);
  while (runner.mSpin.exchange(1) != 0)
    _mm_pause();
  {
    std::lock_guard<std::mutex> lock(*runner.mMutex);
    runner.mCondition.notify_one();
  }
  runner.mSpin.store(0);
}

void PlugInsMixer::SlotWorkerThread(PlugInsMixer* mixer, int32_t index) {
  SlotRunner& runner = mixer->mRunners[static_cast<size_t>(index)];
  sched_param parameters{};
  parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
  if (const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters); error != 0)
    CLog::Log("init", LogInfo, "PlugInsMixer : the worker runs at normal priority (", error, ")");
  if (mixer->mWorkerEntered)
    mixer->mWorkerEntered();

  runner.mIdle.store(1);
  while (!mixer->mStopWorker.load()) {
    while (runner.mSpin.exchange(1) != 0)
      _mm_pause();
    while (runner.mIdle.load() != 0) {
      std::mutex& mutex = *runner.mMutex;
      std::unique_lock<std::mutex> lock(mutex);
      runner.mSpin.store(0);
      runner.mCondition.wait(lock);
      lock.unlock();
      while (runner.mSpin.exchange(1) != 0)
        _mm_pause();
    }
    runner.mSpin.store(0);
    if (mixer->mStopWorker.load())
      break;
    if (runner.mActive) {
      // An engine that throws must not leave the audio thread spinning for a worker that is gone.
      try {
        const int64_t micros = mixer->RunRunner(runner);
        const NorvaneProcessData& data = runner.mRecord->mData;
        const float rate = data.mSampleRate > 0.0f ? data.mSampleRate : mixer->mSampleRate;
        runner.mLoad = data.mNbFrames > 0
                           ? static_cast<float>(double(micros) * rate / (double(data.mNbFrames) * 1000000.0))
                           : 0.0f;
      } catch (...) {
        runner.mLoad = 0.0f;
        if (!mixer->mWorkerFailureLogged.exchange(true))
          CLog::Log("process", LogError, "PlugInsMixer : an engine failed on the worker thread");
      }
    }
    runner.mIdle.store(1);
  }
  runner.mIdle.store(1);
  if (mixer->mWorkerLeaving)
    mixer->mWorkerLeaving();
}

int64_t PlugInsMixer::RecordProbe(int probe) {
  const size_t i = static_cast<size_t>(probe);
  const int64_t start = mProbeStart[i];
  int64_t value = mProbeAccumulated[i];
  if (start != 0)
    value += Now() - start;
  mProbeStart[i] = 0;
  mProbeAccumulated[i] = 0;
  if (start == 0 && value == 0)
    return 0;
  mStatistics->AddMeasure(probe, value);
  mLastProbeValue[i] = value;
  return value;
}

bool PlugInsMixer::Process(const ProcessData& host, TransitionRecord& transition) {
  const int32_t frames = host.numSamples;
  SlotRunner& first = mRunners[0];
  // An empty block (hosts flush parameters with them) has no period to measure against.
  if (frames > 0 && frames != first.mRecord->mData.mNbFrames) {
    const int64_t periodNs = static_cast<int64_t>(double(frames) * 1000000.0 / mSampleRate) * 1000;
    for (int probe = kProbeProcess; probe <= kProbeAudioWait; ++probe)
      mStatistics->SetReferencePeriod(probe, periodNs);
  }
  RecordProbe(kProbeCallback);
  StartProbe(kProbeCallback);
  StartProbe(kProbeProcess);

  if (frames > kMaxFrames) {
    CLog::Log("process", LogError, "PlugInsMixer : the requested buffer period is too high : ", frames);
    return false;
  }

  const bool offline = IsOffline(host);
  if (host.processContext)
    ResetMidiCcHelpers(offline, (host.processContext->state & ProcessContext::kPlaying) != 0);

  const uint32_t slots = mPlugIns ? mPlugIns->GetSlotCount() : 0;
  if (!offline || transition.mHostKind == 4) {
    mReadBackCount += std::max(frames, 0);
    if (mReadBackCount > mReadBackPeriod) {
      for (uint32_t slot = 0; slot < std::min<uint32_t>(slots, 3); ++slot)
        mReadBackFlags[slot] = true;
      while (mReadBackCount > mReadBackPeriod)
        mReadBackCount -= mReadBackPeriod;
    }
  }

  mMaxWorkerLoad = 0.0f;
  mBlock = {&host, &transition, slots};
  const bool result = RunSlots();

  const int64_t elapsed = RecordProbe(kProbeProcess);
  if (frames > 0) {
    float load = static_cast<float>(double(elapsed) * 1e-9 * mSampleRate / frames);
    load = std::max(load, mMaxWorkerLoad);
    mSmoothedLoad = 0.1f * load + 0.9f * mSmoothedLoad;
    mLoadReportCount += static_cast<float>(frames);
    if (mLoadReportCount >= mSampleRate * 0.5f) {
      mLoadReportCount = 0.0f;
      mLoadPacket.mValue = mSmoothedLoad;
      if (mLoadPacket.mId != kNoLoadParameter && mDataManager)
        mDataManager->AddParameterPacketOnOutputQueue(mLoadPacket, 0);
    }
  }

  if (mStatisticsSink && mStatisticsSink->IsAudioTimingActive()) {
    JuceNorvaneLib::Performance::AudioTiming timing;
    timing.blockTime = static_cast<float>(double(elapsed) * 1e-6);
    for (size_t r = 0; r < mRunners.size(); ++r)
      timing.slotTime[r] = mRunners[r].mActive ? static_cast<float>(double(mRunners[r].mTimePerSample) * 0.001) : 0.0f;
    timing.numSamples = static_cast<uint16_t>(std::max(frames, 0));
    timing.numInputs = static_cast<uint16_t>(std::max(host.numInputs, 0));
    timing.sampleRate = mSampleRate;
    if (!mStatisticsSink->PushAudioTiming(timing) && !gStatisticsQueueFullReported.exchange(true))
      CLog::Log("process", LogWarning, "PlugInsMixer: Statistics queue is full.");
  }
  return result;
}

void PlugInsMixer::ResetMidiCcHelpers(bool offline, bool playing) {
  IParametersModifier* controller = mDataManager ? mDataManager->GetController() : nullptr;
  MidiCcHelperTables* tables = controller ? controller->GetMidiCcHelperTables() : nullptr;
  if ((tables && tables->mResetDone) || (!offline && !playing)) {
    if (!offline && !playing && tables)
      tables->mResetDone = false;
    return;
  }
  if (!tables)
    return;
  for (auto& table : tables->mTables)
    table.fill(MidiCcHelperTables::Entry{});
  tables->mResetDone = true;
}

bool PlugInsMixer::RunSlots() {
  const ProcessData& host = *mBlock.mHost;
  TransitionRecord& t = *mBlock.mTransition;
  const uint32_t n = mBlock.mSlots;
  const int32_t frames = std::max(host.numSamples, 0);
  SlotRunner& r0 = mRunners[0];
  SlotRunner& r1 = mRunners[1];
  SlotRunner& r2 = mRunners[2];
  SlotRunner& r3 = mRunners[3];

  for (uint32_t pair = 0; pair + 1 < n && pair < 3; ++pair) {
    ClearChannel(Pair(static_cast<int32_t>(pair), 0), frames);
    ClearChannel(Pair(static_cast<int32_t>(pair), 1), frames);
  }

  if (t.mSlotState[0] == TransitionRecord::kWaiting) {
    r0.mActive = false;
    ServiceWaitingSlot(0);
  } else if (r0.mActive) {
    t.mSlotReady[0] = 1;
  } else {
    ServiceWaitingSlot(0);
  }
  for (uint32_t slot = 1; slot < std::min<uint32_t>(n, 3); ++slot) {
    t.mSlotReady[slot] = 1;
    if (t.mSlotState[slot] == TransitionRecord::kWaiting)
      ServiceWaitingSlot(slot);
  }

  if (t.mSlotState[0] != TransitionRecord::kWaiting && ClaimCurrentEngine(0, r0)) {
    int32_t state0 = SetUpRunner(0);
    PrepareRunnerEvents(0, state0);
  }

  if (t.mSlotState[0] == TransitionRecord::kNormal) {
    r3.mActive = false;
  } else if (ClaimOutgoingEngine(0, r3)) {
    int32_t state3 = SetUpRunner(3);
    PrepareRunnerEvents(3, state3);
  } else {
    t.mFadeRequest = 0;
    StartFade(0, 1);
  }

  if ((t.mSlotState[0] == TransitionRecord::kNormal && !r0.mActive) || (!r0.mActive && !r3.mActive)) {
    if (t.mSlotState[0] == TransitionRecord::kNormal)
      r1.mActive = r2.mActive = r3.mActive = false;
    ReleaseSlotClaims();
    return false;
  }

  std::array<int32_t, 3> midiStates{};
  bool parallel = false;
  if (n > 1) {
    auto assign = [](SlotRunner& runner, int32_t slot, bool outgoing) {
      runner.mSlot = slot;
      runner.mOutgoing = outgoing;
    };
    if (t.mSlotState[1] == TransitionRecord::kInTransition) {
      assign(r1, 1, true);
      assign(r2, 1, false);
      midiStates[1] = PrepareWorkerRunner(r2);
      midiStates[1] = PrepareWorkerRunner(r1);
    } else if (t.mSlotState[2] == TransitionRecord::kInTransition) {
      assign(r1, 2, false);
      assign(r2, 2, true);
      midiStates[2] = PrepareWorkerRunner(r1);
      midiStates[2] = PrepareWorkerRunner(r2);
    } else {
      assign(r1, 1, t.mSlotState[1] != TransitionRecord::kNormal);
      assign(r2, 2, t.mSlotState[2] != TransitionRecord::kNormal);
      midiStates[1] = PrepareWorkerRunner(r1);
      midiStates[2] = PrepareWorkerRunner(r2);
    }
    parallel = t.mParallel && r1.mActive && r2.mActive && mWorker.joinable();

    for (int32_t index : {1, 2}) {
      SlotRunner& runner = mRunners[static_cast<size_t>(index)];
      if (!runner.mActive)
        continue;
      int32_t& state = midiStates[static_cast<size_t>(runner.mSlot)];
      PrepareRunnerEvents(index, state);
      if (index == kWorkerRunner && parallel) {
        WakeRunner(runner);
      } else {
        RunRunner(runner);
        FinishRunner(runner);
      }
    }
    if (parallel) {
      WaitForWorker();
      FinishRunner(r2);
      mMaxWorkerLoad = std::max(mMaxWorkerLoad, r2.mLoad);
    }
  }

  SumTransitionOutputs(frames);

  if (r0.mActive) {
    RunRunner(r0);
    FinishRunner(r0);
  }
  if (r3.mActive) {
    RunRunner(r3);
    FinishRunner(r3);
    if (t.mSlotState[0] == TransitionRecord::kInTransition && host.numOutputs > 0 && host.outputs &&
        host.outputs[0].channelBuffers32) {
      const auto& bus = host.outputs[0];
      if (bus.numChannels >= 1)
        AddChannel(bus.channelBuffers32[0], Pair(2, 0), frames);
      if (bus.numChannels >= 2)
        AddChannel(bus.channelBuffers32[1], Pair(2, 1), frames);
    }
  }

  for (SlotRunner& runner : mRunners) {
    const auto slot = static_cast<uint32_t>(runner.mSlot);
    if (runner.mActive && !runner.mOutgoing && slot < 3 && mReadBackFlags[slot] &&
        mPlugIns->ReadEngineListenerValues(slot))
      mReadBackFlags[slot] = false;
  }

  if (t.mPromote) {
    for (uint32_t slot = 0; slot < std::min<uint32_t>(n, 3); ++slot)
      if (t.mSlotState[slot] == TransitionRecord::kWaiting)
        t.mSlotState[slot] = TransitionRecord::kInTransition;
    t.mPromote = false;
  }

  if (t.mFadeRequest == 1 && AllSlotsReady(n)) {
    if (t.mSlotState[0] != TransitionRecord::kNormal) {
      t.mFadeRequest = 0;
      StartFade(0, 1);
    } else {
      for (uint32_t slot = 1; slot < std::min<uint32_t>(n, 3); ++slot)
        if (t.mSlotState[slot] != TransitionRecord::kNormal) {
          t.mFadeRequest = 0;
          StartFade(slot, 1);
        }
    }
  }
  ReleaseSlotClaims();
  return true;
}

void PlugInsMixer::StartFade(uint32_t slot, int32_t kind) {
  TransitionRecord& t = *mBlock.mTransition;
  if (t.mFadeKind[slot] == 0) {
    t.mFadeGain[slot] = 1.0f;
    t.mFadeKind[slot] = kind;
  } else if (kind == 1 && t.mFadeKind[slot] == 2) {
    t.mFadeKind[slot] = 1;
  }
}

bool PlugInsMixer::ClaimCurrentEngine(uint32_t slot, SlotRunner& runner) {
  TransitionRecord& t = *mBlock.mTransition;
  const bool claimed = mPlugIns->TryClaimSlot(slot);
  runner.mActive = claimed;
  runner.mHandler = nullptr;
  if (slot < 3) {
    t.mSlotReady[slot] = claimed ? 1 : 0;
    t.mSlotActivity[slot] = 0;
  }
  if (!claimed)
    return false;
  if (slot >= mBlock.mSlots) {
    CLog::Log("process", LogError, "invalid processor slot id");
    runner.mActive = false;
  } else {
    runner.mHandler = mPlugIns->GetSlots()[slot].mHandler.get();
    runner.mSlot = static_cast<int32_t>(slot);
    runner.mOutgoing = false;
    runner.mActive = runner.mHandler && runner.mHandler->IsInitialized();
    if (runner.mActive)
      t.mSlotActivity[slot] = runner.mHandler->PollResourceActivity() ? 1 : 0;
  }
  if (!runner.mActive)
    mPlugIns->ReleaseSlotClaim(slot);
  return runner.mActive;
}

bool PlugInsMixer::ClaimOutgoingEngine(uint32_t slot, SlotRunner& runner) {
  const bool claimed = mPlugIns->TryClaimPreviousSlot(slot);
  runner.mActive = claimed;
  runner.mHandler = nullptr;
  if (!claimed)
    return false;
  if (slot >= mBlock.mSlots || slot >= mPlugIns->GetPreviousSlots().size()) {
    CLog::Log("process", LogError, "invalid processor slot id");
    runner.mActive = false;
  } else {
    runner.mHandler = mPlugIns->GetPreviousSlots()[slot].mHandler.get();
    runner.mSlot = static_cast<int32_t>(slot);
    runner.mOutgoing = true;
    runner.mActive = runner.mHandler && runner.mHandler->IsInitialized();
  }
  if (!runner.mActive)
    mPlugIns->ReleasePreviousSlotClaim(slot);
  return runner.mActive;
}

int32_t PlugInsMixer::PrepareWorkerRunner(SlotRunner& runner) {
  const auto index = static_cast<int32_t>(&runner - mRunners.data());
  const auto slot = static_cast<uint32_t>(runner.mSlot);
  if (!runner.mOutgoing)
    return ClaimCurrentEngine(slot, runner) ? SetUpRunner(index) : 0;
  if (ClaimOutgoingEngine(slot, runner))
    return SetUpRunner(index);
  if (AllSlotsReady(mBlock.mSlots)) {
    // The outgoing engine counts as faded out: the controller ends the transition.
    TransitionRecord& t = *mBlock.mTransition;
    t.mFadeKind[slot] = 1;
    t.mFadeGain[slot] = 0.0f;
  }
  return 0;
}

void PlugInsMixer::SetTransport(SlotRunner& runner, uint32_t version) {
  const ProcessData& host = *mBlock.mHost;
  NorvaneProcessData& data = runner.mRecord->mData;
  data.mOffline = IsOffline(host) ? 1 : 0;
  if (const ProcessContext* context = host.processContext) {
    const bool tempoValid = (context->state & ProcessContext::kTempoValid) != 0;
    const bool playing = (context->state & ProcessContext::kPlaying) != 0;
    data.mSampleRate = static_cast<float>(context->sampleRate);
    data.mTempo = tempoValid ? static_cast<float>(context->tempo) : 120.0f;
    data.mIsPlaying = playing ? 1 : 0;
    if (version >= 3) {
      const bool musicValid = (context->state & ProcessContext::kProjectTimeMusicValid) != 0;
      data.mPosition = !playing || (tempoValid && musicValid)
                           ? static_cast<float>(context->projectTimeMusic)
                           : static_cast<float>((1.0 / 60.0) / data.mSampleRate *
                                                (double(context->projectTimeSamples) * data.mTempo));
    }
  }
  data.mOldTransport.mOffline = data.mOffline;
  data.mOldTransport.mSampleRate = data.mSampleRate;
  data.mOldTransport.mTempo = data.mTempo;
  data.mOldTransport.mIsPlaying = data.mIsPlaying;
}

int32_t PlugInsMixer::SetUpRunner(int32_t index) {
  SlotRunner& runner = mRunners[static_cast<size_t>(index)];
  if (!runner.mActive || !runner.mHandler)
    return 3;
  const ProcessData& host = *mBlock.mHost;
  TransitionRecord& t = *mBlock.mTransition;
  PlugInHandler& handler = *runner.mHandler;
  const Info_V6& info = handler.GetInfo();
  const auto slot = static_cast<uint32_t>(runner.mSlot);
  NorvaneProcessData& data = runner.mRecord->mData;

  data.mOutputs = runner.mOutputs.data();
  data.mNbOutputs = 2;
  data.mInputs = runner.mInputs.data();
  data.mNbInputs = static_cast<int32_t>(info.mNbInputChannels);
  if (info.mVersion >= 4) {
    data.mAuxInputs = runner.mAuxInputs.data();
    data.mNbAuxInputs = static_cast<int32_t>(info.mNbAuxInputChannels);
  }
  if (info.mVersion >= 5)
    data.mNbMidiOutPorts = static_cast<int32_t>(info.mNbMidiOutputPorts);
  data.mNbFrames = host.numSamples;
  SetTransport(runner, info.mVersion);

  int32_t state = 0;
  const bool ready = AllSlotsReady(mBlock.mSlots);
  const bool waiting = t.mSlotState[slot] == TransitionRecord::kWaiting;
  if (t.mKind == TransitionRecord::kNone || !runner.mOutgoing || (waiting && !ready)) {
    state = 0;
  } else if (t.mKind == TransitionRecord::kSwitchAtFirstNote) {
    state = !ready ? 0 : (t.mFadeKind[0] == 0 && t.mFadeKind[slot] == 0) ? 1 : 2;
  } else if (t.mKind == TransitionRecord::kPlayBoth) {
    state = waiting ? 1 : 3;
  }

  const bool outgoingInTransition = runner.mOutgoing && t.mSlotState[slot] == TransitionRecord::kInTransition;
  if (outgoingInTransition) {
    // Audio only: the outgoing engine gets no host parameters.
    data.mNbMidiEvents = data.mNbOutEvents = data.mNbParamChanges = 0;
    data.mNbOutValues = data.mNbOutData = data.mNbDataChanges = 0;
    mDataManager->SetUpAudio(host, *runner.mRecord, &handler);
    runner.mRecord->ClearMidiOutput();
    data.mNbMidiEvents = data.mNbOutEvents = 0;
  } else {
    mDataManager->SetUpNorvaneProcessData(host, *runner.mRecord, slot, &handler, !runner.mOutgoing);
  }

  if (index == 1 || index == 2 || (index == 3 && t.mSlotState[0] == TransitionRecord::kInTransition)) {
    data.mOutputs = runner.mOutputs.data();
    data.mNbOutputs = 2;
  }
  if (slot == 0 && mBlock.mSlots > 1)
    RouteSlotInputs(index);
  return state;
}

void PlugInsMixer::RouteSlotInputs(int32_t index) {
  SlotRunner& runner = mRunners[static_cast<size_t>(index)];
  const TransitionRecord& t = *mBlock.mTransition;
  const uint32_t n = mBlock.mSlots;
  const bool outgoing = index == 3;
  const auto& s = t.mSlotState;
  constexpr int32_t kSilence = -1;
  // The pair on inputs 0-1 and on inputs 2-3.
  int32_t first = 0;
  int32_t second = n >= 3 ? 1 : kSilence;
  const bool none = t.mKind == TransitionRecord::kNone ||
                    std::none_of(s.begin(), s.begin() + std::min<uint32_t>(n, 3),
                                 [](int32_t state) { return state == TransitionRecord::kInTransition; });
  if (none) {
  } else if (s[0] == TransitionRecord::kInTransition && s[1] == TransitionRecord::kInTransition) {
    first = outgoing ? 0 : 1;
    second = kSilence;
  } else if (s[0] == TransitionRecord::kInTransition && s[2] == TransitionRecord::kInTransition) {
    first = kSilence;
    second = outgoing ? 1 : 0;
  } else if (s[0] == TransitionRecord::kInTransition && s[1] == TransitionRecord::kWaiting) {
    first = outgoing ? 0 : kSilence;
    second = outgoing ? kSilence : 1;
  } else if (s[0] == TransitionRecord::kInTransition) {
    first = outgoing ? kSilence : 0;
    second = outgoing ? 1 : kSilence;
  } else if (s[1] == TransitionRecord::kInTransition) {
    first = 0;
    second = kSilence;
  } else {
    first = kSilence;
    second = 1;
  }
  auto bind = [&](size_t at, int32_t pair) {
    runner.mInputs[at] = pair == kSilence ? mSilence : Pair(pair, 0);
    runner.mInputs[at + 1] = pair == kSilence ? mSilence : Pair(pair, 1);
  };
  bind(0, first);
  bind(2, second);
  NorvaneProcessData& data = runner.mRecord->mData;
  data.mNbInputs = static_cast<int32_t>(2 * n - 2);
  data.mInputs = runner.mInputs.data();
}

void PlugInsMixer::SumTransitionOutputs(int32_t frames) {
  const TransitionRecord& t = *mBlock.mTransition;
  if (t.mSlotState[0] == TransitionRecord::kInTransition)
    return;
  if (t.mSlotState[1] == TransitionRecord::kInTransition) {
    AddChannel(Pair(0, 0), Pair(1, 0), frames);
    AddChannel(Pair(0, 1), Pair(1, 1), frames);
  } else if (t.mSlotState[2] == TransitionRecord::kInTransition) {
    AddChannel(Pair(1, 0), Pair(0, 0), frames);
    AddChannel(Pair(1, 1), Pair(0, 1), frames);
  }
}

void PlugInsMixer::PrepareRunnerEvents(int32_t index, int32_t& slotMidiState) {
  SlotRunner& runner = mRunners[static_cast<size_t>(index)];
  TransitionRecord& t = *mBlock.mTransition;
  const auto slot = static_cast<uint32_t>(runner.mSlot);
  const int32_t entry = slotMidiState;
  mSlotMidiStates[static_cast<size_t>(index)] = entry;
  const bool outgoingInTransition = runner.mOutgoing && t.mSlotState[slot] == TransitionRecord::kInTransition;
  bool running = false;
  if (outgoingInTransition) {
    if (slot == 0 && mRunners[0].mActive) {
      // The outgoing engine hears the note-offs of the notes it still holds.
      const NorvaneProcessData& source = mRunners[0].mRecord->mData;
      NorvaneProcessData& data = runner.mRecord->mData;
      NorvaneMIDIPacket* events = runner.mRecord->MidiEvents();
      data.mNbMidiEvents = 0;
      for (int32_t i = 0; i < source.mNbMidiEvents; ++i) {
        const NorvaneMIDIPacket& packet = source.mMidiEvents[i];
        const uint8_t kind = packet.mStatus & 0xF0;
        if (!(kind == 0x80 || (kind == 0x90 && packet.mData2 == 0)))
          continue;
        if (data.mNbMidiEvents < ProcessDataWithBuffers::kMaxMidiEvents)
          events[data.mNbMidiEvents++] = packet;
        const uint8_t note = packet.mData1 & 0x7F;
        if (t.IsNoteHeld(note)) {
          t.SetNoteHeld(note, false);
          --t.mHeldNoteCount;
        }
      }
      data.mMidiEvents = events;
    }
    running = true;
  } else {
    mDataManager->SetUpMidi(*mBlock.mHost, *runner.mRecord, slot, runner.mHandler, &slotMidiState);
    running = slot == 0 || t.mSlotState[slot] != TransitionRecord::kNormal;
  }

  if (entry == 1 && slotMidiState == 2) {
    if (t.mKind == TransitionRecord::kSwitchAtFirstNote && running) {
      t.mFadeRequest = 0;
      StartFade(t.mSlotState[0] != TransitionRecord::kNormal ? 0 : slot, 1);
    } else if (t.mKind == TransitionRecord::kPlayBoth) {
      t.mPromote = true;
    }
  } else if (t.mKind == TransitionRecord::kPlayBoth && (entry == 3 || entry == 4)) {
    const int32_t held = outgoingInTransition ? t.mHeldNoteCount : mDataManager->GetNbNotesOn(slot);
    if (held <= 0 && !(slot != 0 && t.mSlotState[0] == TransitionRecord::kInTransition)) {
      t.mFadeRequest = 0;
      if (t.mFadeKind[slot] == 0) {
        t.mFadeGain[slot] = 1.0f;
        t.mFadeKind[slot] = 2;
      }
    }
  }
}

int64_t PlugInsMixer::RunRunner(SlotRunner& runner) {
  const int probe = runner.mSlot + (runner.mOutgoing ? kProbeOutgoing0 : kProbeSlot0);
  const int64_t start = Now();
  runner.mHandler->Process(runner.mRecord->mData);
  const int64_t elapsed = Now() - start;
  mStatistics->AddMeasure(probe, elapsed);
  if (runner.mSlot >= 0 && &runner != &mRunners[kWorkerRunner])
    mLastProbeValue[static_cast<size_t>(probe)] = elapsed;
  const Rebufferizer& rebufferizer = runner.mHandler->GetRebufferizer();
  const int64_t samples = int64_t{rebufferizer.GetBlocksRun()} * rebufferizer.GetEngineBlockSize();
  runner.mTimePerSample = samples != 0 ? elapsed / samples : 0;
  return elapsed / 1000;
}

void PlugInsMixer::FinishRunner(SlotRunner& runner) {
  if (!runner.mHandler)
    return;
  const TransitionRecord& t = *mBlock.mTransition;
  const auto slot = static_cast<uint32_t>(runner.mSlot);
  NorvaneProcessData& data = runner.mRecord->mData;
  mDataManager->TearDownNorvaneProcessData(*runner.mRecord, *mBlock.mHost, slot, runner.mHandler, !runner.mOutgoing);
  if (t.mKind != TransitionRecord::kNone && !runner.mOutgoing)
    return;
  if (slot >= 3 || t.mFadeKind[slot] == 0)
    return;
  const float step = t.mFadeKind[slot] == 1 ? t.mFadeStep1 : t.mFadeStep2;
  for (int32_t c = 0; c < data.mNbOutputs; ++c) {
    float* channel = data.mOutputs ? data.mOutputs[c] : nullptr;
    if (!channel)
      continue;
    if (t.mFadeGain[slot] > 0.0f)
      ApplyFadeRamp(channel, data.mNbFrames, t.mFadeGain[slot], step);
    else
      ClearChannel(channel, data.mNbFrames);
  }
}

void PlugInsMixer::ApplyFadeRamp(float* samples, int32_t count, float gain, float step) {
  if (!samples || count <= 0)
    return;
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 advance = _mm_set1_ps(4.0f * step);
  __m128 gains = _mm_min_ps(one, _mm_max_ps(zero, _mm_setr_ps(gain, gain - step, gain - 2.0f * step,
                                                                gain - 3.0f * step)));
  auto next = [&] { gains = _mm_min_ps(one, _mm_max_ps(zero, _mm_sub_ps(gains, advance))); };
  alignas(16) float lanes[4];

  int32_t i = 0;
  const auto misalignment = static_cast<int32_t>((reinterpret_cast<uintptr_t>(samples) % 16) / sizeof(float));
  const int32_t head = std::min(count, misalignment == 0 ? 0 : 4 - misalignment);
  if (head > 0) {
    _mm_store_ps(lanes, gains);
    for (; i < head; ++i)
      samples[i] *= lanes[i];
    next();
  }
  for (; i + 4 <= count; i += 4) {
    _mm_store_ps(samples + i, _mm_mul_ps(_mm_load_ps(samples + i), gains));
    next();
  }
  if (i < count) {
    _mm_store_ps(lanes, gains);
    for (int32_t lane = 0; i < count; ++i, ++lane)
      samples[i] *= lanes[lane];
  }
}

void PlugInsMixer::ServiceWaitingSlot(uint32_t slot) {
  TransitionRecord& t = *mBlock.mTransition;
  if (slot >= 3)
    return;
  if (mPlugIns->IsSlotWaiting(slot) || !mPlugIns->TryClaimSlot(slot)) {
    t.mSlotReady[slot] = 0;
    t.mSlotActivity[slot] = 0;
    return;
  }
  bool activity = false;
  if (slot >= mBlock.mSlots) {
    CLog::Log("process", LogError, "invalid processor slot id");
  } else if (PlugInHandler* handler = mPlugIns->GetSlots()[slot].mHandler.get(); handler && handler->IsInitialized()) {
    if (Steinberg::Vst::IParameterChanges* changes = mBlock.mHost->inputParameterChanges) {
      const int32_t result = ApplyParametersOnly(changes, slot, *handler);
      t.mFadeRequest = t.mFadeRequest == 1 ? 1 : result;
    }
    if (handler->PollResourceActivity()) {
      activity = true;
      if (handler->GetInfo().mVersion >= 7 && handler->GetProcessor())
        static_cast<IProcessor_V7*>(handler->GetProcessor())->ServiceResources();
    }
  }
  t.mSlotActivity[slot] = activity ? 1 : 0;
  t.mSlotReady[slot] = t.mWaitForLoads && activity ? 0 : 1;
  mPlugIns->ReleaseSlotClaim(slot);
}

int32_t PlugInsMixer::ApplyParametersOnly(Steinberg::Vst::IParameterChanges* changes, uint32_t slot,
                                          PlugInHandler& handler) {
  ProcessDataWithBuffers& record = slot == 0 ? *mRunners[0].mRecord : *mScratch;
  NorvaneProcessData& data = record.mData;
  data.mNbMidiEvents = data.mNbOutEvents = data.mNbParamChanges = 0;
  data.mNbOutValues = data.mNbOutData = data.mNbDataChanges = 0;
  mDataManager->SetUpParams(changes, record, slot, &handler);
  int32_t result = 0;
  bool any = false;
  for (int32_t i = 0; i < data.mNbParamChanges; ++i) {
    result = handler.SetParameterFromPacket(data.mParamChanges[i]) ? 1 : 0;
    any = any || result == 1;
  }
  if (any)
    result = 1;
  data.mNbParamChanges = 0;
  for (int32_t i = 0; i < data.mNbDataChanges; ++i) {
    const ProcessorDataChange& change = data.mDataChanges[i];
    uint32_t size = static_cast<uint32_t>(change.mSize);
    handler.SetParameterData(static_cast<uint32_t>(change.mId), change.mData, &size);
  }
  data.mNbDataChanges = 0;
  return result;
}

bool PlugInsMixer::AllSlotsReady(uint32_t slots) {
  const TransitionRecord& t = *mBlock.mTransition;
  if (t.mKind == TransitionRecord::kNone)
    return true;
  for (uint32_t slot = 0; slot < std::min<uint32_t>(slots, 3); ++slot)
    if (t.mSlotReady[slot] == 0)
      return false;
  if (slots == 0) {
    CLog::Log("process", LogError, "invalid processor slot id");
    return false;
  }
  return mPlugIns->GetSlots()[0].mHandler != nullptr;
}

int64_t PlugInsMixer::WaitForWorker() {
  StartProbe(kProbeAudioWait);
  SlotRunner& worker = mRunners[kWorkerRunner];
  while (worker.mIdle.load() != 1)
    _mm_pause();
  return RecordProbe(kProbeAudioWait) / 1000;
}

void PlugInsMixer::ReleaseSlotClaims() {
  for (int32_t index : {1, 2, 3, 0}) {
    const SlotRunner& runner = mRunners[static_cast<size_t>(index)];
    const auto slot = static_cast<uint32_t>(runner.mSlot);
    if (runner.mOutgoing)
      mPlugIns->ReleasePreviousSlotClaim(slot);
    else
      mPlugIns->ReleaseSlotClaim(slot);
  }
}

} // namespace Norvane::WrapperLib
