#pragma once

#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalSlotEntry.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/SignatureType.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// The named slots of an object built from the GUI description: callables, usually bound to the
// owner. Every connection into this holder tracks its lifetime token, so a connection whose
// destination was destroyed without disconnecting is never called again. Message thread only.
class Slots {
public:
  using SlotTable = std::unordered_map<std::string, SignalSlotEntry>;

  Slots();
  Slots(const Slots&) = delete;
  Slots& operator=(const Slots&) = delete;
  // Releases the lifetime token: connections leading here expire with it.
  virtual ~Slots();

  // The owner's hook for slots made on demand: bind the callable, register it under exactly
  // this name and answer true; false for a name the owner does not know.
  virtual bool CreateSlot(const std::string& name);

  // The first registration of a name wins; a later one only logs.
  template <typename Sig> void RegisterSlot(std::string_view name, const SlotCallable<Sig>& callable) {
    Register(name, SignatureOf<Sig>::value, boost::any(callable));
  }

  // Copies the entry of the name into out, creating the slot on demand; out is untouched on
  // failure. Nothing is remembered of a failed name: every lookup asks the hook again.
  bool GetSlot(const std::string& name, SignalSlotEntry& out);

  // What every connection into this holder tracks.
  std::weak_ptr<void> GetLifetimeToken() const { return mLifetime; }

private:
  void Register(std::string_view name, int32_t type, boost::any&& value);

  SlotTable mSlots;
  std::shared_ptr<void> mLifetime;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
