#include "wrapperlib/src/NorvaneProcessor/PluginCache.h"

#include "basictools/CTiming.h"
#include "basictools/Log.h"

#include <algorithm>

namespace Norvane::WrapperLib {

namespace {

// Engines of interface version 6 and later hear when they enter and leave the cache.
void NotifyEntering(PlugInSlot& engine) {
  if (engine.mHandler)
    if (IProcessor_V6* processor = engine.mHandler->GetProcessorV6())
      processor->Reserved32();
}

void NotifyLeaving(PlugInSlot& engine) {
  if (engine.mHandler)
    if (IProcessor_V6* processor = engine.mHandler->GetProcessorV6())
      processor->Reserved33();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// PluginGC

PlugInsManager::PluginCache::PluginGC::PluginGC() {
  mQueue.reserve(10);
  mDestroying.reserve(10);
}

PlugInsManager::PluginCache::PluginGC::~PluginGC() { Stop(); }

void PlugInsManager::PluginCache::PluginGC::Collect(PlugInSlot&& engine) {
  {
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQueue.push_back(std::move(engine));
  }
  Wake();
}

void PlugInsManager::PluginCache::PluginGC::Execute() {
  CTiming timing("PluginGC::Execute ", LogNotice, "timing");
  {
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQueue.swap(mDestroying);
  }
  // In queue order, outside the queue mutex.
  for (PlugInSlot& engine : mDestroying)
    engine.Clear();
  mDestroying.clear();
}

std::size_t PlugInsManager::PluginCache::PluginGC::GetQueuedCount() const {
  std::lock_guard<std::mutex> lock(mQueueMutex);
  return mQueue.size();
}

// ---------------------------------------------------------------------------------------------
// PluginCache

PlugInsManager::PluginCache::PluginCache() : mEngines(8) {
  mEngines.max_load_factor(1.0f);
  mCollector.Start("PluginGC");
}

PlugInsManager::PluginCache::~PluginCache() {
  mAge.clear();
  mEngines.clear();
  // mCollector stops in its own destructor, after the table.
}

bool PlugInsManager::PluginCache::TakeEngine(int32_t processorId, PlugInSlot& slot) {
  const auto found = mEngines.find(processorId);
  if (found == mEngines.end())
    return false;
  swap(found->second, slot);
  ForgetAge(&*found);
  if (found->second.HasEngine())
    mCollector.Collect(std::move(found->second));
  mEngines.erase(found);
  NotifyLeaving(slot);
  return true;
}

// Rehashing keeps every entry in place (and the age list valid), so the engines stay in the
// cache and hear nothing.
void PlugInsManager::PluginCache::Reserve(std::size_t count) {
  if (static_cast<double>(mEngines.bucket_count()) * mEngines.max_load_factor() >= static_cast<double>(count))
    return;
  mEngines.reserve(count);
}

void PlugInsManager::PluginCache::Insert(PlugInSlot&& engine) {
  NotifyEntering(engine);
  const int32_t id = engine.mProcessorId;
  const auto inserted = mEngines.emplace(id, std::move(engine));
  mAge.push_back(&*inserted);
}

bool PlugInsManager::PluginCache::CollectFirst(int32_t processorId) {
  const auto found = mEngines.find(processorId);
  if (found == mEngines.end())
    return false;
  CollectEntry(&*found);
  return true;
}

bool PlugInsManager::PluginCache::CollectFirstInTable() {
  if (mEngines.empty())
    return false;
  CollectEntry(&*mEngines.begin());
  return true;
}

bool PlugInsManager::PluginCache::EvictOne(const std::function<bool(int32_t processorId)>& isEvictable) {
  for (const Entry* entry : mAge)
    if (isEvictable(entry->first)) {
      CollectEntry(entry);
      return true;
    }
  return false;
}

void PlugInsManager::PluginCache::Clear() {
  mAge.clear();
  mEngines.clear();
}

std::vector<int32_t> PlugInsManager::PluginCache::GetAgeOrder() const {
  std::vector<int32_t> ids;
  ids.reserve(mAge.size());
  for (const Entry* entry : mAge)
    ids.push_back(entry->first);
  return ids;
}

void PlugInsManager::PluginCache::CollectEntry(const Entry* entry) {
  const auto position = Locate(entry);
  if (position == mEngines.end())
    return;
  ForgetAge(entry);
  if (position->second.HasEngine())
    mCollector.Collect(std::move(position->second));
  mEngines.erase(position);
}

PlugInsManager::PluginCache::Table::iterator PlugInsManager::PluginCache::Locate(const Entry* entry) {
  auto [first, last] = mEngines.equal_range(entry->first);
  for (auto it = first; it != last; ++it)
    if (&*it == entry)
      return it;
  return mEngines.end();
}

void PlugInsManager::PluginCache::ForgetAge(const Entry* entry) {
  const auto position = std::find(mAge.begin(), mAge.end(), entry);
  if (position != mAge.end())
    mAge.erase(position);
}

} // namespace Norvane::WrapperLib
