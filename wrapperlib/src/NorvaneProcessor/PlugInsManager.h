#pragma once

#include "wrapperlib/src/NorvaneProcessor/EngineCacheSettings.h"
#include "wrapperlib/src/NorvaneProcessor/EngineListenerLists.h"
#include "wrapperlib/src/NorvaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInFactory.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInSlot.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Norvane {
class DynamicLibrary;
}

namespace Norvane::WrapperLib {

class IPerformanceRecorder;
class InstrumentParamDesc;
class PrePlugInHandler;
struct ParameterDescriptor;

// The engines of one plug-in instance. Loads the DSP libraries that the processor descriptors
// name, keeps their factories, fills the engine slots, applies the sample rate and block-size
// setting to them, shares each slot between the audio side and the controller, and keeps spare
// engines in a cache whose collector destroys, off the calling thread, every engine that leaves.
//
// Threads: everything but the claims runs on the controller's message thread; the engine cache
// creates engines on a pool of its own (InitProcessorInSlot); the audio side only uses
// TryClaimSlot / ReleaseSlotClaim and the previous-slot pair, which neither lock nor allocate.
class PlugInsManager {
public:
  class PluginCache;

  static constexpr uint32_t kMaxSlots = 3;
  // The catalogue index of this plug-in's own instrument, played by the main processor.
  static constexpr uint32_t kProductInstrument = 52;
  // Handlers of this instrument read the processor description in its version-1 form.
  static constexpr uint32_t kLegacyInfoInstrument = 16;

  // Starts the engine collector's thread; throws std::system_error when it cannot be created.
  PlugInsManager();
  // Engines first (cached, queued, in slots), then the pre-processor handler, the factories and
  // last the libraries, so that no engine outlives the code it runs.
  ~PlugInsManager();
  PlugInsManager(const PlugInsManager&) = delete;
  PlugInsManager& operator=(const PlugInsManager&) = delete;

  // Sizes the slots (1 for one processor descriptor, else 3), empties them and checks the
  // descriptors.
  bool Init(IParametersModifier* owner, IPerformanceRecorder* recorder);
  // Loads every processor library once and puts the main engine in slot 0.
  bool LoadPlugInsFactories();
  bool LoadProcessorLibrary(int32_t processorId);

  // Puts an engine of the processor into the slot: the one there when it is of that processor,
  // else a cached one, else a new one. The slot's former engine goes to the cache. Id -1 empties.
  bool PutProcessorInstanceInSlot(PlugInSlot& slot, int32_t processorId, uint32_t instrumentIndex);
  // Creates and initialises a new engine in the slot. Safe from several threads at once.
  bool InitProcessorInSlot(PlugInSlot& slot, int32_t processorId, uint32_t instrumentIndex, bool legacyInfo);
  // Brings the slot's engine up to the manager's sample rate and block setting.
  bool SetUpPluginSlot(PlugInSlot& slot);
  // Hands the prepared engine of a slot (in the staged slots) to the cache.
  void ReleasePreparedEngine(uint32_t slot);

  // Slot claims. Each slot of GetSlots() has a busy flag: 0 free, 1 held by the audio side for
  // one block, 2 held by the controller. The controller's claim waits (1 ms sleeps) with the
  // slot's waiting flag up, which makes the audio side leave the slot alone meanwhile.
  static constexpr int32_t kSlotFree = 0;
  static constexpr int32_t kSlotProcessing = 1;
  static constexpr int32_t kSlotHeld = 2;
  // Controller side. A slot outside GetSlots() is refused with an error line and no effect
  // (false); otherwise the claim is taken or given back (true).
  bool SetSlotBusy(bool busy, uint32_t slot);
  // Audio side: one attempt, no lock, no allocation; false means skip the slot for this block.
  bool TryClaimSlot(uint32_t slot) noexcept;
  void ReleaseSlotClaim(uint32_t slot) noexcept;
  // Controller side without waiting: one compare-and-swap from free to held; false when the slot
  // is taken. ReleaseHeldSlot gives back only such a hold.
  bool TryHoldSlot(uint32_t slot) noexcept;
  void ReleaseHeldSlot(uint32_t slot) noexcept;
  // The same protocol over the previous slots (the engine swap's outgoing engines).
  bool SetPreviousSlotBusy(bool busy, uint32_t slot);
  bool TryClaimPreviousSlot(uint32_t slot) noexcept;
  void ReleasePreviousSlotClaim(uint32_t slot) noexcept;
  int32_t GetSlotBusy(uint32_t slot) const noexcept;
  bool IsSlotWaiting(uint32_t slot) const noexcept;
  int32_t GetPreviousSlotBusy(uint32_t slot) const noexcept;

  // The engine slots: those the mixer runs, those an engine swap took out of service, and the
  // engines prepared for the next swap. One element per slot (see Init).
  std::vector<PlugInSlot>& GetSlots() { return mSlots; }
  std::vector<PlugInSlot>& GetPreviousSlots() { return mPreviousSlots; }
  std::vector<PlugInSlot>& GetStagedSlots() { return mStagedSlots; }
  uint32_t GetSlotCount() const { return static_cast<uint32_t>(mSlots.size()); }

  // What the mixer sets when the host sets up processing; applied by SetUpPluginSlot.
  void SetSampleRate(float sampleRate) { mSampleRate = sampleRate; }
  float GetSampleRate() const { return mSampleRate; }
  void SetMaxBlockSize(std::optional<uint32_t> frames) { mMaxBlockSize = frames; }
  std::optional<uint32_t> GetMaxBlockSize() const { return mMaxBlockSize; }

  bool IsLoaded() const { return mLoaded; }
  IParametersModifier* GetOwner() const { return mOwner; }
  IPerformanceRecorder* GetPerformanceRecorder() const { return mRecorder; }
  PrePlugInHandler* GetPreProcessorHandler() const { return mPreHandler.get(); }
  // The factories of a loaded processor, null for an id never loaded.
  const PlugInFactoryPair* GetFactories(int32_t processorId) const;

  // Engine cache. The controller copies the "engine_cache" settings in, then runs
  // InitEngineCache, which trims the cache and creates the engines the settings ask for.
  void SetEngineCacheSettings(EngineCacheTable table, uint32_t capacity);
  const EngineCacheTable& GetEngineCacheSettings() const { return mEngineCacheSettings; }
  uint32_t GetEngineCacheSize() const { return mEngineCacheSize; }
  void SetPresetTransition(int32_t kind, bool waitForLoads);
  int32_t GetPresetTransitionKind() const { return mTransitionKind; }
  bool GetPresetTransitionFlag() const { return mTransitionFlag; }

  void InitEngineCache();
  // Caches the engine, or hands it to the collector; true when cached. An engine of the main
  // processor is always cached.
  bool AddToCacheOrDestroy(PlugInSlot&& engine);
  // Hands the oldest cached engine whose processor has more than its minimum to the collector.
  bool EvictOneCachedEngine();
  // Slot records of that processor (engine or not) in the three slot vectors, plus cached ones.
  uint64_t CountEngines(int32_t processorId) const;
  // Slot records holding an engine, plus every cached engine.
  uint64_t CountAllEngines() const;
  PluginCache& GetCache() { return *mCache; }

  // How a library path is looked up: (path, full path out) -> found. Resources::FindFile
  // unless a test replaces it.
  using FileFinder = std::function<bool(const std::string& path, std::string& fullPath)>;
  void SetFileFinderForTests(FileFinder finder);

  // --- Binding of plug-in parameters to processor parameters ---
  struct BindingNotification {
    void* mUser = nullptr;
    void (*mFunction)(void* user) = nullptr;
    bool mEnabled = false;
  };
  bool BindSlotParameters(PlugInSlot& slot, const SlotContext& context);
  bool InitBindingParamId(PlugInSlot& slot, uint32_t parameterId, uint32_t slotNumber, uint32_t localIndex,
                          ParameterDescriptor& descriptor, InstrumentParamDesc& instrument, const SlotContext& context);
  bool ReportUnboundParameter(InstrumentParamDesc& instrument, uint32_t localIndex, ParameterDescriptor& descriptor,
                              const PlugInHandler& handler);
  bool CheckBinding(PlugInSlot& slot, bool presetLists, const SlotContext& context,
                    const BindingNotification& notification);
  void SendSlotParameters(const SlotContext& context, PlugInHandler& handler, bool presetLists,
                          const BindingNotification& notification);

  // --- Engine-listener read-back ---
  void BuildEngineListenerLists(const SlotContext& context, int32_t processorId, PlugInHandler& handler);
  bool ReadEngineListenerValues(uint32_t slot);
  void ReadEngineListenerValue(EngineListenerEntry& entry, PlugInHandler& handler);
  // Message thread: when the audio side read newer values, swaps the back and front lists under
  // every slot's lock; then hands each front entry of every slot with an engine to `apply` (list
  // B only while the slot's editor is visible). False when no newer values were there.
  using EngineListenerApply = std::function<void(uint32_t slot, const EngineListenerEntry& entry)>;
  bool TakeOverEngineListenerValues(const EngineListenerApply& apply);
  const EngineListenerSlotLists& GetEngineListenerLists(uint32_t slot, bool front) const {
    return front ? mEngineListenerFront[slot] : mEngineListenerBack[slot];
  }

private:
  // The claim protocol of one flag pair.
  static void Claim(std::atomic<int32_t>& busy, std::atomic<bool>& waiting);
  // Takes every slot's engine-listener lock with `value`, yielding between attempts.
  void LockAllEngineListenerLists(int32_t value);
  void UnlockAllEngineListenerLists();
  bool IsClaimableSlot(uint32_t slot, std::size_t count, const char* operation) const;
  bool FindLibrary(const std::string& path, std::string& fullPath);
  // The processor's cache settings; an entry of 0 and 0 is inserted for a processor without one.
  EngineCacheEntry& SettingsOf(int32_t processorId);
  void CreateCachedEngines(std::vector<std::pair<int32_t, PlugInSlot>>& jobs);
  void CreateProcessor(int32_t processorId, PlugInSlot& record);

  IParametersModifier* mOwner = nullptr;
  IPerformanceRecorder* mRecorder = nullptr;
  float mSampleRate = 44100.0f;
  std::optional<uint32_t> mMaxBlockSize;
  bool mLoaded = false;
  int32_t mTransitionKind = 0;
  bool mTransitionFlag = false;

  std::vector<std::unique_ptr<DynamicLibrary>> mLibraries;
  std::map<int32_t, PlugInFactoryPair> mPlugInFactories;
  std::unique_ptr<PrePlugInHandler> mPreHandler;
  // Serialises the creation and initialisation of the shared pre-processor handler: the slot
  // that drives it initialises it before any other slot sizes its room from it.
  std::mutex mPreHandlerMutex;

  std::vector<PlugInSlot> mSlots;
  std::vector<PlugInSlot> mPreviousSlots;
  std::vector<PlugInSlot> mStagedSlots;

  std::unique_ptr<PluginCache> mCache;
  EngineCacheTable mEngineCacheSettings;
  uint32_t mEngineCacheSize = 0;

  // Engine-listener read-back: per slot a lock (0 free, 1 reading or building, 2 swapping), one
  // values-ready flag, and the back and front lists.
  std::array<std::atomic<int32_t>, kMaxSlots> mEngineListenerLocks{};
  std::atomic<bool> mEngineListenerValuesReady{false};
  std::vector<EngineListenerSlotLists> mEngineListenerBack;
  std::vector<EngineListenerSlotLists> mEngineListenerFront;

  std::array<std::atomic<int32_t>, kMaxSlots> mSlotBusy{};
  std::array<std::atomic<bool>, kMaxSlots> mSlotWaiting{};
  std::array<std::atomic<int32_t>, kMaxSlots> mPreviousSlotBusy{};
  std::array<std::atomic<bool>, kMaxSlots> mPreviousSlotWaiting{};

  // Silent channels of the priming process call after binding: inputs, outputs, auxiliary outputs.
  struct SilentChannels {
    std::vector<std::vector<float>> mChannels;
    std::vector<float*> mPointers;
  };
  std::array<SilentChannels, 3> mSilentChannels;

  FileFinder mFileFinder;
};

// Holds a slot of the manager's GetSlots() for the controller (SetSlotBusy) for its lifetime:
// the claim is given back on every way out of the scope, an exception included.
class ScopedSlotClaim {
public:
  ScopedSlotClaim(PlugInsManager& manager, uint32_t slot);
  ~ScopedSlotClaim() { Release(); }
  ScopedSlotClaim(ScopedSlotClaim&& other) noexcept;
  ScopedSlotClaim& operator=(ScopedSlotClaim&&) = delete;
  ScopedSlotClaim(const ScopedSlotClaim&) = delete;
  ScopedSlotClaim& operator=(const ScopedSlotClaim&) = delete;

  // False when the slot was refused (out of range): nothing is held.
  bool IsHeld() const { return mManager != nullptr; }
  void Release();

private:
  PlugInsManager* mManager;
  uint32_t mSlot;
};

} // namespace Norvane::WrapperLib
