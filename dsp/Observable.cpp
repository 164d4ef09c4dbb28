#include "dsp/Observable.h"

namespace Norvane::dsp {

IModuleObserver::~IModuleObserver() { ObserverList::Unlink(*this); }

void ObserverList::Unlink(IModuleObserver& observer) {
  if (observer.mListHead == nullptr)
    return;
  for (IModuleObserver** link = observer.mListHead; *link != nullptr; link = &(*link)->mNext) {
    if (*link == &observer) {
      *link = observer.mNext;
      break;
    }
  }
  observer.mNext = nullptr;
  observer.mListHead = nullptr;
}

void ObserverList::Add(IModuleObserver*& head, IModuleObserver& observer) {
  if (observer.mListHead == &head)
    return;
  Unlink(observer);
  observer.mNext = head;
  observer.mListHead = &head;
  head = &observer;
}

void ObserverList::Remove(IModuleObserver*& head, IModuleObserver& observer) {
  if (observer.mListHead == &head)
    Unlink(observer);
}

void ObserverList::Notify(IModuleObserver* head, uint32_t index, float normalized) {
  // The next one is read first, so an observer may leave the list from its callback.
  for (IModuleObserver* observer = head; observer != nullptr;) {
    IModuleObserver* next = observer->mNext;
    observer->OnParameterChanged(index, normalized);
    observer = next;
  }
}

void ObserverList::DetachAll(IModuleObserver*& head) {
  for (IModuleObserver* observer = head; observer != nullptr;) {
    IModuleObserver* next = observer->mNext;
    observer->mNext = nullptr;
    observer->mListHead = nullptr;
    observer = next;
  }
  head = nullptr;
}

} // namespace Norvane::dsp
