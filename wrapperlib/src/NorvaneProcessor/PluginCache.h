#pragma once

#include "jucenorvanelib/src/Preset/WorkerThread.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInSlot.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Norvane::WrapperLib {

// The engines of the plug-ins manager that are in no slot, oldest first, and the collector that
// destroys the engines the manager gives up. Used on the controller's message thread only,
// except Collect, which any thread may call.
class PlugInsManager::PluginCache {
public:
  // The "PluginGC" worker: destroys queued engines each time it is woken.
  class PluginGC : public WorkerThread<PluginGC> {
  public:
    PluginGC();
    // Stops the worker first (it runs one last pass), then drops what is still queued.
    ~PluginGC() override;

    // Queues the engine for destruction and wakes the worker; leaves the record empty.
    void Collect(PlugInSlot&& engine);
    void Execute();
    std::size_t GetQueuedCount() const;

  private:
    mutable std::mutex mQueueMutex;
    std::vector<PlugInSlot> mQueue;
    // The worker's own: the queue is swapped into it under the mutex and destroyed outside it,
    // so that Collect never waits for a destructor.
    std::vector<PlugInSlot> mDestroying;
  };

  // Starts the worker; throws std::system_error when its thread cannot be created.
  PluginCache();
  // Cached engines are destroyed on the calling thread, then the worker stops.
  ~PluginCache();
  PluginCache(const PluginCache&) = delete;
  PluginCache& operator=(const PluginCache&) = delete;

  // Moves the oldest cached engine of the processor into the slot (whose former engine goes to
  // the collector) and tells the engine it left the cache.
  bool TakeEngine(int32_t processorId, PlugInSlot& slot);
  // Makes the table hold `count` engines without growing.
  void Reserve(std::size_t count);

  // Tells the engine it entered the cache, and keeps it as the newest.
  void Insert(PlugInSlot&& engine);
  // Hands the first cached engine of the processor, in table order, to the collector.
  bool CollectFirst(int32_t processorId);
  // Hands the first engine of the table, in its iteration order, to the collector.
  bool CollectFirstInTable();
  // Hands the oldest engine whose processor is above its minimum to the collector.
  bool EvictOne(const std::function<bool(int32_t processorId)>& isEvictable);
  // Destroys every cached engine on the calling thread.
  void Clear();

  std::size_t Count(int32_t processorId) const { return mEngines.count(processorId); }
  std::size_t Size() const { return mEngines.size(); }
  std::size_t GetBucketCount() const { return mEngines.bucket_count(); }
  // Processor ids of the cached engines, oldest first.
  std::vector<int32_t> GetAgeOrder() const;
  PluginGC& GetCollector() { return mCollector; }

private:
  using Table = std::unordered_multimap<int32_t, PlugInSlot>;
  using Entry = Table::value_type;

  // Takes the entry out of the table and the age list; its engine goes to the collector.
  void CollectEntry(const Entry* entry);
  Table::iterator Locate(const Entry* entry);
  void ForgetAge(const Entry* entry);

  PluginGC mCollector;
  Table mEngines;
  // Entries of mEngines, oldest first. A rehash keeps the entries where they are.
  std::vector<const Entry*> mAge;
};

} // namespace Norvane::WrapperLib
