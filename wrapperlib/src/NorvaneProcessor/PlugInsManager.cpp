#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"

#include "basictools/CTiming.h"
#include "basictools/DynamicLibrary.h"
#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "processorsdk/IProcessor.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/PluginCache.h"
#include "wrapperlib/src/NorvaneProcessor/PrePlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessorDescriptors.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>

namespace Norvane::WrapperLib {

namespace {

constexpr const char* kDescription = "description";
constexpr const char* kInternal = "internal";
constexpr const char* kProcess = "process";
constexpr const char* kInit = "init";
constexpr const char* kTiming = "timing";

// Engines created ahead for the cache are initialised on this many threads at once.
constexpr std::size_t kPoolThreads = 4;

static_assert(std::atomic<int32_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the audio side's slot claims must not lock");

ProcessorDescriptors& Descriptors() { return *ProcessorDescriptors::GetInstance(); }

// A factory text, which the library may have left without its terminating zero.
std::string ProductName(const IProcessorFactory& factory) {
  return std::string(factory.mProduct, strnlen(factory.mProduct, sizeof(factory.mProduct)));
}

uint64_t CountRecords(const std::vector<PlugInSlot>& slots, int32_t processorId) {
  return static_cast<uint64_t>(std::count_if(
      slots.begin(), slots.end(), [processorId](const PlugInSlot& slot) { return slot.mProcessorId == processorId; }));
}

uint64_t CountHandlers(const std::vector<PlugInSlot>& slots) {
  return static_cast<uint64_t>(
      std::count_if(slots.begin(), slots.end(), [](const PlugInSlot& slot) { return slot.HasEngine(); }));
}

// The instrument a cached engine of a non-main processor plays: the first component of its
// library path that is an instrument key of the catalogue, else 0.
uint32_t InstrumentFromPath(const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start)
      if (const uint32_t index = JuceNorvaneLib::FindInstrumentIndexByKey(path.substr(start, end - start)))
        return index;
    start = end + 1;
  }
  return 0;
}

} // namespace

PlugInsManager::PlugInsManager() : mCache(std::make_unique<PluginCache>()) {}

PlugInsManager::~PlugInsManager() {
  for (SilentChannels& channels : mSilentChannels) {
    channels.mChannels.clear();
    channels.mPointers.clear();
  }
  mEngineListenerBack.clear();
  mEngineListenerFront.clear();
  mEngineCacheSettings.clear();
  // Cached engines, then the collector: its last pass, then what is still queued.
  mCache.reset();
  mStagedSlots.clear();
  mPreviousSlots.clear();
  mSlots.clear();
  mPreHandler.reset();
  mPlugInFactories.clear();
  mLibraries.clear();
}

// ---------------------------------------------------------------------------------------------
// Initialisation and loading

bool PlugInsManager::Init(IParametersModifier* owner, IPerformanceRecorder* recorder) {
  mOwner = owner;
  mRecorder = recorder;
  mLoaded = false;

  const std::vector<ProcessorDescriptor> descriptors = Descriptors().GetDescriptors();
  const std::size_t slotCount = descriptors.size() == 1 ? 1 : kMaxSlots;
  for (std::vector<PlugInSlot>* slots : {&mSlots, &mPreviousSlots, &mStagedSlots}) {
    slots->resize(slotCount);
    for (PlugInSlot& slot : *slots) {
      slot.mHandler.reset();
      slot.mProcessorId = -1;
      slot.mNeedsBinding = true;
    }
  }
  mEngineListenerBack.resize(slotCount);
  mEngineListenerFront.resize(slotCount);
  for (uint32_t slot = 0; slot < kMaxSlots; ++slot) {
    mSlotBusy[slot].exchange(kSlotFree);
    mEngineListenerLocks[slot].exchange(0);
  }

  for (std::size_t k = 0; k < descriptors.size(); ++k) {
    const ProcessorDescriptor& descriptor = descriptors[k];
    if (descriptor.mProcessorInstanceName.empty() || descriptor.mProcessorId != static_cast<int32_t>(k)) {
      CLog::Log(kDescription, LogError, "one of the processor is bad");
      return false;
    }
    if (mPlugInFactories.count(descriptor.mProcessorId) != 0) {
      CLog::Log(kDescription, LogError, "twice the same ", "\n", "[LOG] ## ", "desc.mProcessorId", " = ",
                descriptor.mProcessorId, "\n", "[LOG] ## ", "desc.mProcessorInstanceName", " = ",
                descriptor.mProcessorInstanceName, " ProcessorDescriptor state:\n ", Descriptors().ToString());
      return false;
    }
  }
  return true;
}

bool PlugInsManager::LoadPlugInsFactories() {
  if (mLoaded) {
    CLog::Log(kInternal, LogError, "Plugins already loaded, no need to reload");
    return true;
  }
  const auto count = static_cast<int32_t>(Descriptors().GetCount());
  mLibraries.resize(static_cast<std::size_t>(count));

  bool result = true;
  for (int32_t id = 0; id < count; ++id) {
    const ProcessorDescriptor descriptor = Descriptors().GetDescriptor(id);
    if (!LoadProcessorLibrary(id)) {
      CLog::Log(kInternal, LogError, "could not load the engine ", "\n", "[LOG] ## ", "processor_name.c_str()", " = ",
                descriptor.mProcessorInstanceName);
      result = false;
      continue;
    }
    if (!descriptor.mIsMain)
      continue;
    if (mSlots.empty()) {
      CLog::Log(kInternal, LogError, "no engine slot for the main processor: Init was not called");
      result = false;
      continue;
    }
    const bool put = PutProcessorInstanceInSlot(mSlots[0], id, kProductInstrument);
    result = result && put;
  }
  mLoaded = true;
  InitEngineCache();
  return result;
}

bool PlugInsManager::LoadProcessorLibrary(int32_t processorId) {
  // A negative id is refused too: it would read before the first descriptor.
  if (processorId < 0 || static_cast<std::size_t>(processorId) >= Descriptors().GetCount()) {
    CLog::Log(kProcess, LogError, "invalid processor id");
    return false;
  }
  std::string path = Descriptors().GetDescriptor(processorId).mLibraryPath;
  if (path.empty())
    return false;
  std::string fullPath;
  bool found = FindLibrary(path, fullPath);
  if (!found && path.size() > 2 && path.compare(0, 2, "./") == 0) {
    path.erase(0, 2);
    found = FindLibrary(path, fullPath);
  }
  if (!found) {
    CLog::Log(kProcess, LogError, "unable to find lib: ", path);
    return false;
  }

  CLog::Log(kProcess, LogNotice, "Loading PlugIn ", fullPath, "...");
  const auto index = static_cast<std::size_t>(processorId);
  if (mLibraries.size() <= index)
    mLibraries.resize(index + 1);
  auto library = std::make_unique<DynamicLibrary>();
  library->mOption = true;
  // The record loaded before stays until the factories it made are replaced: their code lives
  // in its module.
  std::unique_ptr<DynamicLibrary> previous = std::move(mLibraries[index]);
  mLibraries[index] = std::move(library);
  PlugInFactoryPair& factories = mPlugInFactories[processorId];
  factories = LoadPlugInFactory(*mLibraries[index], fullPath);
  previous.reset();
  return factories.mProcessorFactory != nullptr;
}

bool PlugInsManager::FindLibrary(const std::string& path, std::string& fullPath) {
  if (mFileFinder)
    return mFileFinder(path, fullPath);
  return Resources::GetInstance()->FindFile(path, fullPath, true);
}

void PlugInsManager::SetFileFinderForTests(FileFinder finder) { mFileFinder = std::move(finder); }

const PlugInFactoryPair* PlugInsManager::GetFactories(int32_t processorId) const {
  const auto found = mPlugInFactories.find(processorId);
  return found != mPlugInFactories.end() ? &found->second : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Slots

bool PlugInsManager::PutProcessorInstanceInSlot(PlugInSlot& slot, int32_t processorId, uint32_t instrumentIndex) {
  const std::string instrument =
      instrumentIndex < JuceNorvaneLib::kInstrumentCount ? JuceNorvaneLib::GetInstrumentName(instrumentIndex) : "";
  CTiming timing("PutProcessorInstanceInSlot " + instrument, LogInfo, kTiming);
  if (!mOwner)
    return false;
  if (slot.HasEngine()) {
    if (slot.mProcessorId == processorId)
      return SetUpPluginSlot(slot);
    AddToCacheOrDestroy(PlugInSlot(std::move(slot)));
  }
  if (processorId == -1) {
    slot.mProcessorId = -1;
    return true;
  }
  if (mCache->TakeEngine(processorId, slot))
    return SetUpPluginSlot(slot);
  if (CountAllEngines() >= mEngineCacheSize)
    EvictOneCachedEngine();
  return InitProcessorInSlot(slot, processorId, instrumentIndex, instrumentIndex == kLegacyInfoInstrument);
}

bool PlugInsManager::InitProcessorInSlot(PlugInSlot& slot, int32_t processorId, uint32_t instrumentIndex,
                                         bool legacyInfo) {
  slot.Clear();
  slot.mProcessorId = processorId;
  const auto found = mPlugInFactories.find(processorId);
  if (found == mPlugInFactories.end()) {
    CLog::Log(kProcess, LogError, "invalid processorid ", processorId, " for mPlugInFactories");
    return false;
  }
  PlugInFactoryPair& factories = found->second;
  if (!factories.mProcessorFactory) {
    CLog::Log(kProcess, LogError, "invalid handler ", processorId, " for mPlugInFactories");
    return false;
  }
  const std::string name = ProductName(*factories.mProcessorFactory);

  bool initialised = false;
  {
    // The first engine of a library with a pre-processor creates the shared pre-processor
    // handler and drives it: it initialises before any other engine may size its room from it.
    std::unique_lock<std::mutex> preLock(mPreHandlerMutex, std::defer_lock);
    if (factories.mPreProcessorFactory) {
      preLock.lock();
      if (mPreHandler)
        preLock.unlock();
    }
    slot.mHandler = CreatePlugInHandler(name, instrumentIndex, factories, mPreHandler, mRecorder);
    try {
      initialised = slot.mHandler && slot.mHandler->Initialize(legacyInfo);
    } catch (const std::exception& e) {
      CLog::Log(kInternal, LogError, "exception while initialising the engine ", name, ": ", e.what());
    }
  }
  if (!initialised) {
    CLog::Log(kInternal, LogError, "could not init the engine ", name);
    return false;
  }
  slot.mNeedsBinding = true;
  return SetUpPluginSlot(slot);
}

bool PlugInsManager::SetUpPluginSlot(PlugInSlot& slot) {
  if (!slot.HasEngine()) {
    slot.mSampleRate = 0.0f;
    slot.mMaxBlockSize.reset();
    return true;
  }
  PlugInHandler& handler = *slot.mHandler;
  bool result = true;
  if (mSampleRate != slot.mSampleRate) {
    const float sampleRate = mSampleRate;
    if (handler.SetUpProcessing(&sampleRate)) {
      slot.mSampleRate = sampleRate;
    } else {
      NV_LOG(kInit, LogError, "error when setting processor::setup on plug in handler ", handler.GetName(), " ");
      slot.mSampleRate = 0.0f;
      result = false;
    }
  }
  if (mMaxBlockSize != slot.mMaxBlockSize) {
    if (handler.SetFixedHostBlockSize(mMaxBlockSize)) {
      slot.mMaxBlockSize = mMaxBlockSize;
    } else {
      NV_LOG(kInit, LogError, "error when setting processor::setup on plug in handler ", handler.GetName(), " ");
      slot.mMaxBlockSize.reset();
      result = false;
    }
  }
  return result;
}

void PlugInsManager::ReleasePreparedEngine(uint32_t slot) {
  if (slot >= mStagedSlots.size()) {
    CLog::Log(kInternal, LogError, "ReleasePreparedEngine: slot ", slot, " out of range, ", mStagedSlots.size(),
              " slots");
    return;
  }
  if (mStagedSlots[slot].HasEngine())
    AddToCacheOrDestroy(PlugInSlot(std::move(mStagedSlots[slot])));
}

// ---------------------------------------------------------------------------------------------
// Claims

bool PlugInsManager::IsClaimableSlot(uint32_t slot, std::size_t count, const char* operation) const {
  if (slot < count && slot < kMaxSlots)
    return true;
  CLog::Log(kInternal, LogError, operation, ": slot ", slot, " out of range, ", count, " slots");
  return false;
}

void PlugInsManager::Claim(std::atomic<int32_t>& busy, std::atomic<bool>& waiting) {
  waiting.store(true);
  int32_t expected = kSlotFree;
  while (!busy.compare_exchange_strong(expected, kSlotHeld)) {
    expected = kSlotFree;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  waiting.store(false);
}

bool PlugInsManager::SetSlotBusy(bool busy, uint32_t slot) {
  if (!IsClaimableSlot(slot, mSlots.size(), "SetSlotBusy"))
    return false;
  if (busy)
    Claim(mSlotBusy[slot], mSlotWaiting[slot]);
  else
    mSlotBusy[slot].store(kSlotFree);
  return true;
}

bool PlugInsManager::TryClaimSlot(uint32_t slot) noexcept {
  if (slot >= kMaxSlots || mSlotWaiting[slot].load())
    return false;
  int32_t expected = kSlotFree;
  return mSlotBusy[slot].compare_exchange_strong(expected, kSlotProcessing);
}

bool PlugInsManager::TryHoldSlot(uint32_t slot) noexcept {
  if (slot >= kMaxSlots)
    return false;
  int32_t expected = kSlotFree;
  return mSlotBusy[slot].compare_exchange_strong(expected, kSlotHeld);
}

void PlugInsManager::ReleaseHeldSlot(uint32_t slot) noexcept {
  if (slot >= kMaxSlots)
    return;
  int32_t expected = kSlotHeld;
  mSlotBusy[slot].compare_exchange_strong(expected, kSlotFree);
}

// Only the audio side's own claim is given back: a controller's claim stays.
void PlugInsManager::ReleaseSlotClaim(uint32_t slot) noexcept {
  if (slot >= kMaxSlots)
    return;
  int32_t expected = kSlotProcessing;
  mSlotBusy[slot].compare_exchange_strong(expected, kSlotFree);
}

bool PlugInsManager::SetPreviousSlotBusy(bool busy, uint32_t slot) {
  if (!IsClaimableSlot(slot, mPreviousSlots.size(), "SetPreviousSlotBusy"))
    return false;
  if (busy)
    Claim(mPreviousSlotBusy[slot], mPreviousSlotWaiting[slot]);
  else
    mPreviousSlotBusy[slot].store(kSlotFree);
  return true;
}

bool PlugInsManager::TryClaimPreviousSlot(uint32_t slot) noexcept {
  if (slot >= kMaxSlots || mPreviousSlotWaiting[slot].load())
    return false;
  int32_t expected = kSlotFree;
  return mPreviousSlotBusy[slot].compare_exchange_strong(expected, kSlotProcessing) || expected == kSlotProcessing;
}

void PlugInsManager::ReleasePreviousSlotClaim(uint32_t slot) noexcept {
  if (slot >= kMaxSlots)
    return;
  int32_t expected = kSlotProcessing;
  mPreviousSlotBusy[slot].compare_exchange_strong(expected, kSlotFree);
}

int32_t PlugInsManager::GetSlotBusy(uint32_t slot) const noexcept {
  return slot < kMaxSlots ? mSlotBusy[slot].load() : kSlotFree;
}

bool PlugInsManager::IsSlotWaiting(uint32_t slot) const noexcept {
  return slot < kMaxSlots && mSlotWaiting[slot].load();
}

int32_t PlugInsManager::GetPreviousSlotBusy(uint32_t slot) const noexcept {
  return slot < kMaxSlots ? mPreviousSlotBusy[slot].load() : kSlotFree;
}

ScopedSlotClaim::ScopedSlotClaim(PlugInsManager& manager, uint32_t slot)
    : mManager(manager.SetSlotBusy(true, slot) ? &manager : nullptr), mSlot(slot) {}

ScopedSlotClaim::ScopedSlotClaim(ScopedSlotClaim&& other) noexcept
    : mManager(std::exchange(other.mManager, nullptr)), mSlot(other.mSlot) {}

void ScopedSlotClaim::Release() {
  if (mManager)
    std::exchange(mManager, nullptr)->SetSlotBusy(false, mSlot);
}

// ---------------------------------------------------------------------------------------------
// Engine cache

void PlugInsManager::SetEngineCacheSettings(EngineCacheTable table, uint32_t capacity) {
  mEngineCacheSettings = std::move(table);
  mEngineCacheSize = capacity;
}

void PlugInsManager::SetPresetTransition(int32_t kind, bool waitForLoads) {
  mTransitionKind = kind;
  mTransitionFlag = waitForLoads;
}

EngineCacheEntry& PlugInsManager::SettingsOf(int32_t processorId) {
  return mEngineCacheSettings.try_emplace(processorId, EngineCacheEntry{processorId, 0, 0}).first->second;
}

uint64_t PlugInsManager::CountEngines(int32_t processorId) const {
  return CountRecords(mSlots, processorId) + CountRecords(mPreviousSlots, processorId) +
         CountRecords(mStagedSlots, processorId) + mCache->Count(processorId);
}

uint64_t PlugInsManager::CountAllEngines() const {
  return CountHandlers(mSlots) + CountHandlers(mPreviousSlots) + CountHandlers(mStagedSlots) + mCache->Size();
}

void PlugInsManager::InitEngineCache() {
  PluginCache& cache = *mCache;
  if (mEngineCacheSize == 0) {
    cache.Clear();
    return;
  }
  cache.Reserve(mEngineCacheSize);

  // Trim each processor to its maximum, then the whole cache to the capacity.
  for (auto& [id, entry] : mEngineCacheSettings) {
    entry.mMinEngines = std::min(entry.mMinEngines, entry.mMaxEngines);
    const uint64_t live = CountRecords(mSlots, id);
    uint64_t cached = cache.Count(id);
    while (live + cached > entry.mMaxEngines && cached > 0) {
      cache.CollectFirst(id);
      --cached;
    }
  }
  const uint64_t live = CountHandlers(mSlots);
  uint64_t cached = cache.Size();
  while (live + cached > mEngineCacheSize && cached > 0) {
    cache.CollectFirstInTable();
    --cached;
  }

  CLog::Log(kInit, LogNotice, "Initializing audio engine cache...");
  std::vector<std::pair<int32_t, PlugInSlot>> jobs;
  uint64_t planned = cached;
  for (auto& [id, entry] : mEngineCacheSettings) {
    entry.mMinEngines = std::min(entry.mMinEngines, entry.mMaxEngines);
    // Signed: live engines alone may exceed the capacity.
    const int64_t wanted =
        std::max<int64_t>(0, static_cast<int64_t>(entry.mMinEngines) - static_cast<int64_t>(CountEngines(id)));
    const int64_t room = std::max<int64_t>(0, static_cast<int64_t>(mEngineCacheSize) - static_cast<int64_t>(live) -
                                                  static_cast<int64_t>(planned));
    const int64_t count = std::min(wanted, room);
    for (int64_t i = 0; i < count; ++i)
      jobs.emplace_back(id, PlugInSlot());
    planned += static_cast<uint64_t>(count);
  }

  CTiming timing("Create " + std::to_string(jobs.size()) + " engines in cache", LogNotice, kTiming);
  CreateCachedEngines(jobs);
  // A record left without an engine is dropped; one whose engine failed to initialise is kept,
  // and that engine refuses work until it is initialised.
  for (auto& job : jobs)
    if (job.second.HasEngine())
      cache.Insert(std::move(job.second));
}

void PlugInsManager::CreateCachedEngines(std::vector<std::pair<int32_t, PlugInSlot>>& jobs) {
  std::atomic<std::size_t> next{0};
  auto work = [this, &jobs, &next] {
    for (std::size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1))
      CreateProcessor(jobs[i].first, jobs[i].second);
  };
  std::vector<std::thread> pool;
  const std::size_t threads = std::min(kPoolThreads, jobs.size());
  pool.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error& e) {
      CLog::Log(kInit, LogError, "engine cache: could not start a creation thread: ", e.what());
      break;
    }
  }
  if (pool.empty())
    work();
  for (std::thread& thread : pool)
    thread.join();
}

void PlugInsManager::CreateProcessor(int32_t processorId, PlugInSlot& record) {
  const ProcessorDescriptor descriptor = Descriptors().GetDescriptor(processorId);
  const uint32_t instrument = descriptor.mIsMain ? kProductInstrument : InstrumentFromPath(descriptor.mLibraryPath);
  if (!InitProcessorInSlot(record, processorId, instrument, false))
    CLog::Log(kInit, LogError, "Failed to create processor for ", descriptor.mProcessorInstanceName);
}

bool PlugInsManager::AddToCacheOrDestroy(PlugInSlot&& engine) {
  CTiming timing("AddToCacheOrDestroy " + (engine.mHandler ? engine.mHandler->GetName() : std::string("Unknown")),
                 LogNotice, kTiming);
  PlugInSlot record(std::move(engine));
  if (!record.HasEngine())
    return false;
  const int32_t id = record.mProcessorId;
  const uint64_t mine = CountEngines(id);
  const uint64_t all = CountAllEngines();
  const bool main = id == Descriptors().GetMainDescriptor().mProcessorId;

  bool keep = false;
  if (!main && mEngineCacheSize == 0)
    keep = false;
  else if (!main && mine >= SettingsOf(id).mMaxEngines)
    keep = false;
  else
    keep = all < mEngineCacheSize || EvictOneCachedEngine() || main;

  if (keep) {
    mCache->Insert(std::move(record));
    return true;
  }
  mCache->GetCollector().Collect(std::move(record));
  return false;
}

bool PlugInsManager::EvictOneCachedEngine() {
  return mCache->EvictOne(
      [this](int32_t processorId) { return CountEngines(processorId) > SettingsOf(processorId).mMinEngines; });
}

} // namespace Norvane::WrapperLib
