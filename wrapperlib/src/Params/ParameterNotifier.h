#pragma once

#include "wrapperlib/src/Params/ParamIds.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Norvane {
class ParamValue;
}

namespace Norvane::WrapperLib {

class IParamListener;

// Tells the listeners of a parameter of engine slots 0 to 2 about its changes, synchronously on
// the thread that changed it. Registrations made while a slot is rebuilt wait in a pending
// registry until the slot is ready.
//
// Thread safety: values change on any thread while listeners register on the message thread. A
// short mutex guards the registries; it is never held while a listener runs. A notification
// takes a snapshot of the listeners (no allocation up to kInlineListeners) and checks, just
// before each call, that the listener is still registered, so one that is removed or destroyed
// meanwhile (by an earlier listener of the same notification, say) is skipped. A listener must
// still not be destroyed on one thread while another thread is calling it.
class ParameterNotifier {
public:
  static constexpr uint32_t kSlotCount = 3;
  static constexpr std::size_t kInlineListeners = 16;

  ParameterNotifier() = default;
  ~ParameterNotifier();
  ParameterNotifier(const ParameterNotifier&) = delete;
  ParameterNotifier& operator=(const ParameterNotifier&) = delete;

  // A null listener, a listener already registered for id and an identifier of slot 3 or above
  // (logged) are ignored.
  void AddListener(ParamId id, IParamListener* listener, bool pending);
  void RemoveListener(ParamId id, IParamListener* listener);
  void NotifyData(ParamId id, const ParamValue& value, int source);
  void PromotePendingListeners(uint32_t slot);
  void ClearSlotListeners(uint32_t slot, bool pending);

  bool IsNotifying() const { return mNotifying.load(std::memory_order_relaxed) > 0; }
  std::size_t GetListenerCount(ParamId id, bool pending) const;

private:
  using ListenerList = std::vector<IParamListener*>;
  using Registry = std::unordered_map<ParamId, ListenerList>;
  struct SlotRegistries {
    Registry mActive;
    Registry mPending;
  };

  // The slot of id, or kSlotCount (logged) when the notifier does not keep it.
  uint32_t SlotOf(ParamId id, const char* operation) const;
  bool CheckSlot(uint32_t slot, const char* operation) const;
  bool IsActive(uint32_t slot, ParamId id, const IParamListener* listener) const;
  void ClearRegistry(Registry& registry);

  mutable std::mutex mMutex;
  std::array<SlotRegistries, kSlotCount> mSlots;
  std::atomic<int> mNotifying{0};
  std::atomic<bool> mClosing{false};
};

} // namespace Norvane::WrapperLib
