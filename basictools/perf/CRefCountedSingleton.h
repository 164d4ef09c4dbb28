#pragma once

#include "basictools/CSingleton.h"

#include <mutex>

namespace Norvane {

// A singleton that lives while references to it exist: the first Ref creates the instance, the
// last one destroys it. T derives from both this and CSingleton<T>.
template <typename T> class CRefCountedSingleton {
public:
  class Ref {
  public:
    Ref() { Acquire(); }
    Ref(const Ref&) { Acquire(); }
    Ref& operator=(const Ref&) = default;
    ~Ref() { Release(); }

    T* Get() const { return CSingleton<T>::GetInstance(); }
    T* operator->() const { return Get(); }
  };

  static int GetRefCount() {
    std::lock_guard<std::mutex> lock(sRefMutex);
    return sRefCount;
  }

protected:
  CRefCountedSingleton() = default;
  ~CRefCountedSingleton() = default;

private:
  static void Acquire() {
    std::lock_guard<std::mutex> lock(sRefMutex);
    if (sRefCount++ == 0)
      CSingleton<T>::GetInstance();
  }

  static void Release() {
    std::lock_guard<std::mutex> lock(sRefMutex);
    if (--sRefCount == 0 && CSingleton<T>::HasInstance())
      CSingleton<T>::DestroyInstance();
  }

  static inline std::mutex sRefMutex;
  static inline int sRefCount = 0;
};

} // namespace Norvane
