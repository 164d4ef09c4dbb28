#include "wrapperlib/src/presets/AsyncPresetLoader.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/Preset/IPresetManager.h"
#include "jucenorvanelib/src/performance/ScopedTimer.h"
#include "wrapperlib/src/NorvaneProcessor/IParametersModifier.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <optional>
#include <thread>

namespace Norvane::WrapperLib {

namespace {
thread_local bool sIsLoaderThread = false;

constexpr uint32_t kProductInstrument = 52;
constexpr auto kFlushWaitLimit = std::chrono::seconds(10);

// Clears the flag when a load leaves, by return or by exception.
struct LoadingScope {
  explicit LoadingScope(std::atomic<bool>& flag) : mFlag(flag) { mFlag = true; }
  ~LoadingScope() { mFlag = false; }
  std::atomic<bool>& mFlag;
};
} // namespace

AsyncPresetLoader::AsyncPresetLoader(JuceNorvaneLib::IPresetManager& manager, IParametersModifier* controller)
    : PresetLoader(manager), mController(controller), mAlive(std::make_shared<AsyncPresetLoader*>(this)) {
  Start(kThreadName);
  mWorkerAttached = true;
}

AsyncPresetLoader::~AsyncPresetLoader() {
  Stop();
  *mAlive = nullptr;
}

void AsyncPresetLoader::Stop() {
  mStopping = true;
  WorkerThread<AsyncPresetLoader>::Stop();
  mWorkerAttached = false;
}

bool AsyncPresetLoader::IsLoaderThread() { return sIsLoaderThread; }

void AsyncPresetLoader::NotePrepared(const PresetToLoad& request) {
  std::lock_guard<std::mutex> lock(mPreparedMutex);
  mPreparedPath = request.mPath;
  mPreparedLoadMode = request.mAsync;
}

std::string AsyncPresetLoader::GetPreparedPath() const {
  std::lock_guard<std::mutex> lock(mPreparedMutex);
  return mPreparedPath;
}

void AsyncPresetLoader::RequestLoad(const PresetToLoad& request) {
  if (request.mAsync == 0) {
    if (mWorkerAttached)
      mFlushRequested = true;
    Wake();
    // The worker may wait for a step 2 that only this (message) thread can run: run those here.
    const auto deadline = std::chrono::steady_clock::now() + kFlushWaitLimit;
    while (mWorkerAttached && mFlushRequested) {
      if (mWhileFlushing)
        mWhileFlushing();
      if (std::chrono::steady_clock::now() > deadline) {
        NV_LOG_AT("preset", LogError, "Synchronous preset load dropped: the queued loads did not stop in time");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    NotePrepared(request);
    PresetData preset;
    if (InitPresetToLoad(request, preset, true) == kPrepared)
      LoadPresetData(mPresetToLoad, preset);
    return;
  }
  const uint32_t write = mWriteIndex.load(std::memory_order_relaxed);
  const uint32_t next = (write + 1) % kRingSize;
  if (next != mReadIndex.load(std::memory_order_acquire)) {
    mRing[write] = request;
    mWriteIndex.store(next, std::memory_order_release);
  }
  Wake();
}

void AsyncPresetLoader::Execute() {
  sIsLoaderThread = true;
  while (!mStopping && !mFlushRequested && !RingEmpty()) {
    std::array<std::optional<PresetToLoad>, 3> batch;
    const uint32_t write = mWriteIndex.load(std::memory_order_acquire);
    for (uint32_t i = mReadIndex.load(std::memory_order_relaxed); i != write; i = (i + 1) % kRingSize) {
      const PresetToLoad& request = mRing[i];
      if (request.mSlot == 0) {
        batch = {};
        batch[0] = request;
      } else if (request.mSlot < batch.size()) {
        batch[request.mSlot] = request;
      }
    }
    mReadIndex.store(write, std::memory_order_release);

    for (const std::optional<PresetToLoad>& entry : batch) {
      if (mStopping || mFlushRequested)
        break;
      if (!entry)
        continue;
      LoadingScope loading(mLoading);
      if (mBeforeWorkerLoad)
        mBeforeWorkerLoad();
      NotePrepared(*entry);
      PresetData preset;
      int code = InitPresetToLoad(*entry, preset, false);
      // A preset that was read but could not be applied failed; it was not skipped.
      if (code == kPrepared && !LoadPresetData(mPresetToLoad, preset))
        code = kFailed;
      ReportResult(code);
    }
  }
  if (mFlushRequested) {
    mReadIndex.store(mWriteIndex.load(std::memory_order_acquire), std::memory_order_release);
    mFlushRequested = false;
  }
}

void AsyncPresetLoader::ReportResult(int code) {
  auto report = [alive = std::weak_ptr<AsyncPresetLoader*>(mAlive), code] {
    const auto loader = alive.lock();
    if (!loader || *loader == nullptr)
      return;
    // Without a browser (no editor yet) nobody shows the result.
    if (JuceNorvaneLib::IPresetBrowserController* browser = (*loader)->mPresetManager->FindBrowserController())
      browser->OnPresetLoadResult(code);
  };
  juce::MessageManager* messages = juce::MessageManager::getInstanceWithoutCreating();
  if (messages != nullptr && !messages->isThisTheMessageThread())
    juce::MessageManager::callAsync(std::move(report));
  else
    report();
}

bool AsyncPresetLoader::IsSuperseded(uint32_t slot) const {
  if (RingEmpty())
    return false;
  const uint32_t oldest = mRing[mReadIndex.load(std::memory_order_acquire)].mSlot;
  return oldest == 0 || oldest == slot;
}

bool AsyncPresetLoader::IsEngineCacheInUse() const {
  const std::optional<int32_t> kind = mController->GetPresetTransitionKind();
  return kind && *kind != 0 && mController->IsEngineSwapEnabled();
}

int AsyncPresetLoader::LoadPresetStep1(PresetData& preset, const PresetToLoad& request,
                                       JuceNorvaneLib::IPresetParamWrapper* wrapper) {
  if (mController == nullptr || mStopping || mFlushRequested)
    return kSkipped;
  if (IsSuperseded(request.mSlot))
    return kSkipped;

  JuceNorvaneLib::Performance::ScopedTimer timer("Load '" + preset.mId.mName + "' Step 1 " +
                                                     (request.mAsync == 0 ? "Sync" : "Async"),
                                                 LogNotice, mController->GetPerformanceManager());
  if (JuceNorvaneLib::IsSlotHoldingInstrument(preset.mId.mInstrument)) {
    auto partInstrument = [&preset](uint32_t part) {
      return static_cast<uint32_t>(preset.GetSlotInstrument(part));
    };
    if (request.mSlot > 0) {
      mController->PreloadEngine(request.mSlot, partInstrument(request.mSlot));
    } else if (IsEngineCacheInUse()) {
      mController->PreloadEngine(0, kProductInstrument);
      for (uint32_t part = 1; part <= 2 && preset.mSlots.size() >= part; ++part)
        mController->PreloadEngine(part, partInstrument(part));
    }
  }

  if (mStopping || mFlushRequested || IsSuperseded(request.mSlot) || wrapper == nullptr)
    return kSkipped;
  const bool applied = PresetLoader::LoadPreset(preset, static_cast<int32_t>(request.mSlot), *wrapper,
                                                mController->IsRestoringHostState(), request.mAsync);
  if (mStopping || mFlushRequested || IsSuperseded(request.mSlot))
    return kSkipped;
  return applied ? kLoaded : kFailed;
}

} // namespace Norvane::WrapperLib
