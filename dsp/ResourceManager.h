#pragma once

// Shared resources loaded and freed off the audio path by a "Resource worker" thread, fed
// through two single-producer single-consumer job rings: requests (processing thread -> worker)
// and completions (worker -> processing thread). Jobs live in fixed in-place storage, so
// queuing never allocates.
//
// Shutdown: the stop flag is raised and the worker joined; jobs still queued are destroyed
// without being run; then every registered resource is deleted. A shutdown reached on the
// worker itself (a job destroying its manager) does not join: the worker is detached and leaves
// its loop without touching the manager again.

#include "basictools/stlutils/StackFunction.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Norvane::dsp {

// The registry, the stop flag and the worker thread; the job rings come with ResourceManager.
class ResourceManagerCore {
public:
  // An owned resource; UseCount is the number of owners of the held object.
  class ResourceBase {
  public:
    virtual ~ResourceBase() = default;
    virtual long UseCount() const = 0;
  };

  template <class T>
  class Resource final : public ResourceBase {
  public:
    explicit Resource(std::shared_ptr<T> object) : mObject(std::move(object)) {}
    long UseCount() const override { return mObject.use_count(); }

  private:
    std::shared_ptr<T> mObject;
  };

  ResourceManagerCore(const ResourceManagerCore&) = delete;
  ResourceManagerCore& operator=(const ResourceManagerCore&) = delete;

  // Starts the worker (once). Throws std::system_error when the thread cannot start.
  void StartWorker();
  // Raises the stop flag and joins the worker; a second call returns at once. Called on the
  // worker itself, it only raises the flag (the loop ends after the running job).
  void Stop();
  bool IsWorkerRunning() const { return mWorker.joinable(); }
  bool IsStopping() const { return mControl->mStop.load(); }

  // Keeps a reference to the object until the worker's garbage pass finds it the only owner.
  template <class T>
  void Register(std::shared_ptr<T> object) {
    AddResource(std::make_unique<Resource<T>>(std::move(object)));
  }
  // Deletes, in the registry's order, every entry that is null or whose object has no owner
  // but the registry (the worker's garbage pass).
  void CollectGarbage();
  size_t GetResourceCount();

  static constexpr uint32_t kIdleSleepMs = 10;

protected:
  // Shared with the worker thread, so that it can see that its manager went away under it.
  struct WorkerControl {
    std::atomic<bool> mStop{false};
    bool mManagerGone = false; // written and read on the worker thread only
    // Held while the thread object is stored, so that a job stopping or destroying the manager
    // never sees it half assigned.
    std::mutex mStartMutex;
  };

  ResourceManagerCore();
  ~ResourceManagerCore();

  // Runs the queued request jobs until the stop flag rises (the worker's part of a loop turn);
  // returns at once, touching nothing more, when a job has destroyed the manager.
  virtual void RunRequestJobs(const WorkerControl& control) = 0;
  // The first step of the manager's destruction: stop, and on the worker thread let go of it.
  void Shutdown();
  // A request job let an exception out: logged, and the worker goes on with the next job.
  static void ReportFailedJob(const char* what) noexcept;

private:
  static void WorkerLoop(ResourceManagerCore* manager, std::shared_ptr<WorkerControl> control);
  void AddResource(std::unique_ptr<ResourceBase> resource);

  std::vector<std::unique_ptr<ResourceBase>> mRegistry;
  std::mutex mRegistryMutex;
  std::shared_ptr<WorkerControl> mControl;
  std::thread mWorker;
};

// JobBytes: in-place storage of one job; QueueCapacity: jobs a ring holds at most.
template <size_t JobBytes, size_t QueueCapacity>
class ResourceManager : public ResourceManagerCore {
public:
  // Called with cancelled = true a job does nothing.
  using Job = stlutils::stack_function<void(bool), JobBytes>;

  // A ring of QueueCapacity + 1 slots allocated once: empty when the indices are equal, full
  // when advancing the write index would reach the read index.
  class JobQueue {
  public:
    static constexpr uint32_t kSlots = static_cast<uint32_t>(QueueCapacity + 1);

    JobQueue() : mSlots(std::make_unique<Job[]>(kSlots)) {}
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;
    // Jobs still queued are taken out in order and destroyed without being run.
    ~JobQueue() {
      Job job;
      while (Pop(job))
        job.Reset();
    }

    // Producer side; false when full (the job is left with the caller).
    bool Push(Job&& job) {
      const uint32_t write = mWrite.load(std::memory_order_relaxed);
      const uint32_t next = write + 1 == kSlots ? 0 : write + 1;
      if (next == mRead.load(std::memory_order_acquire))
        return false;
      mSlots[write] = std::move(job);
      mWrite.store(next, std::memory_order_release);
      return true;
    }
    // Consumer side; false when empty.
    bool Pop(Job& job) {
      const uint32_t read = mRead.load(std::memory_order_relaxed);
      if (read == mWrite.load(std::memory_order_acquire))
        return false;
      job = std::move(mSlots[read]);
      mSlots[read].Reset();
      mRead.store(read + 1 == kSlots ? 0 : read + 1, std::memory_order_release);
      return true;
    }
    bool IsEmpty() const { return mRead.load() == mWrite.load(); }

  private:
    std::unique_ptr<Job[]> mSlots;
    std::atomic<uint32_t> mWrite{0};
    std::atomic<uint32_t> mRead{0};
  };

  ResourceManager() = default;
  ~ResourceManager() { Shutdown(); }

  // Processing thread: queues a request for the worker. A refused job (full ring) is destroyed
  // without being run.
  bool PushRequest(Job job) { return mRequests.Push(std::move(job)); }
  // Worker: queues a completion for the processing thread; refused like a request.
  bool PushCompletion(Job job) { return mCompletions.Push(std::move(job)); }
  // Processing thread: runs every waiting completion in order; returns how many ran.
  uint32_t RunCompletions() {
    uint32_t count = 0;
    Job job;
    while (mCompletions.Pop(job)) {
      job(false);
      job.Reset();
      ++count;
    }
    return count;
  }
  bool HasPendingRequests() const { return !mRequests.IsEmpty(); }

protected:
  void RunRequestJobs(const WorkerControl& control) override {
    Job job;
    while (!control.mStop.load() && mRequests.Pop(job)) {
      try {
        job(false);
      } catch (const std::exception& error) {
        ReportFailedJob(error.what());
      } catch (...) {
        ReportFailedJob("unknown exception");
      }
      job.Reset();
      if (control.mManagerGone)
        return;
    }
  }

private:
  JobQueue mRequests;
  JobQueue mCompletions;
};

} // namespace Norvane::dsp
