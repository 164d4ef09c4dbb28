#include "wrapperlib/src/Params/ParameterNotifier.h"

#include "basictools/Log.h"
#include "wrapperlib/src/Params/IParamListener.h"

#include <algorithm>
#include <span>

namespace Norvane::WrapperLib {

namespace {

bool Contains(const std::vector<IParamListener*>& list, const IParamListener* listener) {
  return std::find(list.begin(), list.end(), listener) != list.end();
}

} // namespace

ParameterNotifier::~ParameterNotifier() {
  {
    std::lock_guard lock(mMutex);
    for (SlotRegistries& slot : mSlots) {
      ClearRegistry(slot.mActive);
      ClearRegistry(slot.mPending);
    }
  }
  mClosing.store(true, std::memory_order_release);
}

bool ParameterNotifier::CheckSlot(uint32_t slot, const char* operation) const {
  if (slot < kSlotCount)
    return true;
  CLog::Log("internal", LogError, "ParameterNotifier::", operation, ": slot ", slot, " is out of range (", kSlotCount,
            " slots)");
  return false;
}

uint32_t ParameterNotifier::SlotOf(ParamId id, const char* operation) const {
  const uint32_t slot = GetParamSlot(id);
  if (slot < kSlotCount)
    return slot;
  CLog::Log("internal", LogError, "ParameterNotifier::", operation, ": param ", id, " belongs to slot ", slot,
            ", which has no listeners");
  return kSlotCount;
}

void ParameterNotifier::AddListener(ParamId id, IParamListener* listener, bool pending) {
  if (!listener)
    return;
  const uint32_t slot = SlotOf(id, "AddListener");
  if (slot == kSlotCount)
    return;
  std::lock_guard lock(mMutex);
  if (!listener->RecordNotifier(id, this))
    return;
  SlotRegistries& registries = mSlots[slot];
  (pending ? registries.mPending : registries.mActive)[id].push_back(listener);
}

void ParameterNotifier::RemoveListener(ParamId id, IParamListener* listener) {
  if (mClosing.load(std::memory_order_acquire))
    return;
  const uint32_t slot = SlotOf(id, "RemoveListener");
  if (slot == kSlotCount)
    return;
  bool removed = false;
  {
    std::lock_guard lock(mMutex);
    SlotRegistries& registries = mSlots[slot];
    for (Registry* registry : {&registries.mActive, &registries.mPending}) {
      const auto found = registry->find(id);
      if (found == registry->end())
        continue;
      auto& list = found->second;
      const auto position = std::find(list.begin(), list.end(), listener);
      if (position == list.end())
        continue;
      list.erase(position);
      if (list.empty())
        registry->erase(found);
      removed = true;
      break;
    }
    if (removed && listener)
      listener->ForgetNotifier(id, this);
  }
  if (!removed)
    NV_LOG("internal", LogWarning, "Param ", id, ":could not find listener to remove ");
}

bool ParameterNotifier::IsActive(uint32_t slot, ParamId id, const IParamListener* listener) const {
  const Registry& active = mSlots[slot].mActive;
  const auto found = active.find(id);
  return found != active.end() && Contains(found->second, listener);
}

void ParameterNotifier::NotifyData(ParamId id, const ParamValue& value, int source) {
  const uint32_t slot = SlotOf(id, "NotifyData");
  if (slot == kSlotCount)
    return;
  struct NotifyingScope {
    std::atomic<int>& mCount;
    explicit NotifyingScope(std::atomic<int>& count) : mCount(count) { mCount.fetch_add(1, std::memory_order_relaxed); }
    ~NotifyingScope() { mCount.fetch_sub(1, std::memory_order_relaxed); }
  } notifying(mNotifying);
  std::array<IParamListener*, kInlineListeners> inlineCopy;
  std::vector<IParamListener*> largeCopy;
  std::span<IParamListener* const> listeners;
  {
    std::lock_guard lock(mMutex);
    const Registry& active = mSlots[slot].mActive;
    const auto found = active.find(id);
    if (found != active.end()) {
      const ListenerList& list = found->second;
      if (list.size() <= kInlineListeners) {
        std::copy(list.begin(), list.end(), inlineCopy.begin());
        listeners = std::span<IParamListener* const>(inlineCopy.data(), list.size());
      } else {
        largeCopy = list;
        listeners = largeCopy;
      }
    }
  }
  for (IParamListener* listener : listeners) {
    bool registered;
    {
      std::lock_guard lock(mMutex);
      registered = IsActive(slot, id, listener);
    }
    if (registered)
      listener->ParamChangedNotification(id, value, source);
  }
}

void ParameterNotifier::PromotePendingListeners(uint32_t slot) {
  if (!CheckSlot(slot, "PromotePendingListeners"))
    return;
  std::lock_guard lock(mMutex);
  SlotRegistries& registries = mSlots[slot];
  for (auto& [id, pendingList] : registries.mPending) {
    ListenerList& activeList = registries.mActive[id];
    for (IParamListener* listener : pendingList)
      if (!Contains(activeList, listener))
        activeList.push_back(listener);
  }
  registries.mPending.clear();
}

void ParameterNotifier::ClearSlotListeners(uint32_t slot, bool pending) {
  if (!CheckSlot(slot, "ClearSlotListeners"))
    return;
  std::lock_guard lock(mMutex);
  ClearRegistry(pending ? mSlots[slot].mPending : mSlots[slot].mActive);
}

void ParameterNotifier::ClearRegistry(Registry& registry) {
  // Each listener forgets only the identifiers of this registry: its registrations in the other
  // slots stay, and so does its duty to remove them when it goes.
  for (const auto& [id, list] : registry)
    for (IParamListener* listener : list)
      listener->ForgetNotifier(id, this);
  registry.clear();
}

std::size_t ParameterNotifier::GetListenerCount(ParamId id, bool pending) const {
  const uint32_t slot = GetParamSlot(id);
  if (slot >= kSlotCount)
    return 0;
  std::lock_guard lock(mMutex);
  const Registry& registry = pending ? mSlots[slot].mPending : mSlots[slot].mActive;
  const auto found = registry.find(id);
  return found == registry.end() ? 0 : found->second.size();
}

} // namespace Norvane::WrapperLib
