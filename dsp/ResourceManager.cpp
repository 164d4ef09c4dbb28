#include "dsp/ResourceManager.h"

#include "basictools/Log.h"
#include "platform/os/Threads.h"

#include <chrono>

namespace Norvane::dsp {

ResourceManagerCore::ResourceManagerCore() : mControl(std::make_shared<WorkerControl>()) {}

ResourceManagerCore::~ResourceManagerCore() {
  // ResourceManager has already stopped the worker; this only guards a derived class that did not.
  if (mWorker.joinable())
    Shutdown();
}

void ResourceManagerCore::StartWorker() {
  if (mWorker.joinable() || mControl->mStop.load())
    return;
  std::lock_guard<std::mutex> lock(mControl->mStartMutex);
  mWorker = std::thread(&ResourceManagerCore::WorkerLoop, this, mControl);
}

void ResourceManagerCore::Stop() {
  mControl->mStop.exchange(true);
  if (mWorker.joinable() && mWorker.get_id() != std::this_thread::get_id())
    mWorker.join();
}

void ResourceManagerCore::Shutdown() {
  mControl->mStop.exchange(true);
  if (!mWorker.joinable())
    return;
  if (mWorker.get_id() == std::this_thread::get_id()) {
    // A job is destroying its own manager: joining would deadlock. The loop sees the flag when
    // the job returns and leaves without touching the manager.
    mControl->mManagerGone = true;
    mWorker.detach();
    return;
  }
  mWorker.join();
}

void ResourceManagerCore::WorkerLoop(ResourceManagerCore* manager, std::shared_ptr<WorkerControl> control) {
  Platform::SetCurrentThreadName("Resource worker");
  { std::lock_guard<std::mutex> started(control->mStartMutex); }
  while (!control->mStop.load()) {
    manager->CollectGarbage();
    manager->RunRequestJobs(*control);
    if (control->mManagerGone)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMs));
  }
}

void ResourceManagerCore::AddResource(std::unique_ptr<ResourceBase> resource) {
  std::lock_guard<std::mutex> lock(mRegistryMutex);
  mRegistry.push_back(std::move(resource));
}

void ResourceManagerCore::CollectGarbage() {
  std::lock_guard<std::mutex> lock(mRegistryMutex);
  size_t kept = 0;
  for (size_t i = 0; i < mRegistry.size(); ++i) {
    if (mRegistry[i] == nullptr || mRegistry[i]->UseCount() <= 1) {
      mRegistry[i].reset();
      continue;
    }
    if (kept != i)
      mRegistry[kept] = std::move(mRegistry[i]);
    ++kept;
  }
  mRegistry.resize(kept);
}

void ResourceManagerCore::ReportFailedJob(const char* what) noexcept {
  try {
    CLog::Log("audio_engine", LogError, "Resource worker: a job failed: ", what);
  } catch (...) {
    // Keep the worker alive whatever the logger does.
  }
}

size_t ResourceManagerCore::GetResourceCount() {
  std::lock_guard<std::mutex> lock(mRegistryMutex);
  return mRegistry.size();
}

} // namespace Norvane::dsp
