#pragma once

#include "jucenorvanelib/src/Preset/PresetLoader.h"
#include "jucenorvanelib/src/Preset/WorkerThread.h"

#include <array>
#include <functional>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Norvane::WrapperLib {

class IParametersModifier;

// The plug-in's preset loader. A synchronous request (mAsync 0) loads on the caller's thread;
// every other request is queued for the worker thread, which keeps only the newest request of
// each slot and loads them in slot order. Requests come from the message thread only.
class AsyncPresetLoader : public JuceNorvaneLib::PresetLoader, public WorkerThread<AsyncPresetLoader> {
public:
  using PresetData = JuceNorvaneLib::PresetData;
  using PresetToLoad = JuceNorvaneLib::PresetToLoad;

  // Result codes of a load.
  static constexpr int kLoaded = 0;
  static constexpr int kFailed = 1;
  static constexpr int kSkipped = 2;

  static constexpr uint32_t kRingSize = 11;
  static constexpr const char* kThreadName = "AsyncPresetLoader";

  // Starts the worker; throws std::system_error when the thread cannot be created.
  AsyncPresetLoader(JuceNorvaneLib::IPresetManager& manager, IParametersModifier* controller);
  ~AsyncPresetLoader() override;

  void RequestLoad(const PresetToLoad& request) override;
  // Applies the prepared preset's values: 0 applied, 1 not applied, 2 superseded or stopping.
  int LoadPresetStep1(PresetData& preset, const PresetToLoad& request,
                      JuceNorvaneLib::IPresetParamWrapper* wrapper) override;
  void Stop() override;
  bool IsBusy() override { return mLoading.load(); }

  // The worker's body.
  void Execute();

  // Requests waiting in the ring.
  uint32_t GetQueuedCount() const { return (mWriteIndex.load() + kRingSize - mReadIndex.load()) % kRingSize; }
  bool IsFlushRequested() const { return mFlushRequested.load(); }
  bool IsStopRequested() const { return mStopping.load(); }
  // Whether the calling thread is (or was) this kind of loader's worker.
  static bool IsLoaderThread();

  // The path and load mode of the request prepared last, readable from any thread.
  std::string GetPreparedPath() const;
  int32_t GetPreparedLoadMode() const { return mPreparedLoadMode.load(); }

  // Runs every 5 ms while a synchronous request waits for the worker to drop its queue.
  std::function<void()> mWhileFlushing;
  // Test seam: runs on the worker at the start of each load of a pass.
  std::function<void()> mBeforeWorkerLoad;

private:
  bool RingEmpty() const { return mReadIndex.load() == mWriteIndex.load(); }
  // A queued request for slot 0 or for the slot supersedes a load of it.
  bool IsSuperseded(uint32_t slot) const;
  bool IsEngineCacheInUse() const;
  void ReportResult(int code);
  void NotePrepared(const PresetToLoad& request);

  std::atomic<bool> mLoading{false};
  std::atomic<bool> mFlushRequested{false};
  std::atomic<bool> mStopping{false};
  std::atomic<bool> mWorkerAttached{false};
  IParametersModifier* mController;
  std::array<PresetToLoad, kRingSize> mRing{};
  std::atomic<uint32_t> mWriteIndex{0};
  std::atomic<uint32_t> mReadIndex{0};
  mutable std::mutex mPreparedMutex;
  std::string mPreparedPath;
  std::atomic<int32_t> mPreparedLoadMode{0};
  // Reports posted to the message thread are dropped once the loader is gone.
  std::shared_ptr<AsyncPresetLoader*> mAlive;
};

} // namespace Norvane::WrapperLib
