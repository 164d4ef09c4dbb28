#pragma once

#include <atomic>
#include <mutex>

namespace Norvane {

// Process-wide (per deliverable) singleton, created on first use and destroyed explicitly
// or at module unload. The atomic flag keeps the common path lock-free.
template <typename T>
class CSingleton {
public:
  static T* GetInstance() {
    if (sExists.load(std::memory_order_acquire))
      return sInstance;
    (void)&sReaper;
    std::lock_guard<std::mutex> lock(sMutex);
    if (!sExists.load(std::memory_order_relaxed)) {
      T* created = new T();
      delete sInstance;
      sInstance = created;
      sExists.store(true, std::memory_order_release);
    }
    return sInstance;
  }

  static void DestroyInstance() {
    std::lock_guard<std::mutex> lock(sMutex);
    sExists.store(false, std::memory_order_release);
    delete sInstance;
    sInstance = nullptr;
  }

  static bool HasInstance() { return sExists.load(std::memory_order_acquire); }

protected:
  CSingleton() = default;
  virtual ~CSingleton() = default;
  CSingleton(const CSingleton&) = delete;
  CSingleton& operator=(const CSingleton&) = delete;

private:
  // Frees the instance when the module unloads; by then no other thread uses it.
  struct Reaper {
    ~Reaper() {
      sExists.store(false);
      delete sInstance;
      sInstance = nullptr;
    }
  };

  static inline T* sInstance = nullptr;
  static inline std::mutex sMutex;
  static inline std::atomic<bool> sExists{false};
  static inline Reaper sReaper;
};

} // namespace Norvane
