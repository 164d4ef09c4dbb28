#pragma once

// A module whose parameter writes are reported to observers. Observers sit in an intrusive list
// (no allocation); either side may be destroyed first.

#include <cstdint>
#include <utility>

namespace Norvane::dsp {

class IModuleObserver {
public:
  IModuleObserver() = default;
  // A copy starts unregistered; assigning keeps the registration of the assigned-to observer.
  IModuleObserver(const IModuleObserver&) noexcept {}
  IModuleObserver& operator=(const IModuleObserver&) noexcept { return *this; }
  // Leaves the observable's list.
  virtual ~IModuleObserver();
  virtual void OnParameterChanged(uint32_t index, float normalized) = 0;

  bool IsRegistered() const { return mListHead != nullptr; }

private:
  friend struct ObserverList;

  IModuleObserver* mNext = nullptr;
  IModuleObserver** mListHead = nullptr;
};

// The list operations behind Observable<T>, shared by every instantiation.
struct ObserverList {
  // At the front, unless already registered with this list; an observer registered elsewhere
  // leaves that list first.
  static void Add(IModuleObserver*& head, IModuleObserver& observer);
  static void Remove(IModuleObserver*& head, IModuleObserver& observer);
  static void Notify(IModuleObserver* head, uint32_t index, float normalized);
  // Unregisters every observer (the observable is going away).
  static void DetachAll(IModuleObserver*& head);
  static void Unlink(IModuleObserver& observer);
};

// T is a module (a UnitModule or a container); only its writes are wrapped.
template <class T>
class Observable : public T {
public:
  template <class... Args>
  explicit Observable(Args&&... args) : T(std::forward<Args>(args)...) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;
  ~Observable() override { ObserverList::DetachAll(mObservers); }

  bool SetParameter(uint32_t index, float normalized) override {
    const bool result = T::SetParameter(index, normalized);
    if (result)
      ObserverList::Notify(mObservers, index, normalized);
    return result;
  }

  // Observers receive the normalised value read back.
  bool SetParameterPlain(uint32_t index, float plain) override {
    const bool result = T::SetParameterPlain(index, plain);
    if (result && mObservers != nullptr)
      ObserverList::Notify(mObservers, index, this->GetParameter(index));
    return result;
  }

  void AddObserver(IModuleObserver& observer) { ObserverList::Add(mObservers, observer); }
  void RemoveObserver(IModuleObserver& observer) { ObserverList::Remove(mObservers, observer); }

private:
  IModuleObserver* mObservers = nullptr;
};

} // namespace Norvane::dsp
