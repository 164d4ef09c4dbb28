#pragma once

#include "jucenorvanelib/src/DeclarativeUI/Signals/AdapterArgs.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalSlotEntry.h"

#include <string_view>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class Signals;
class Slots;

// Lets a signal of any connectable signature drive a slot of the signature SlotSig through an
// argument list ("$1" to "$3" or constants, one per slot argument). The 169 instances are
// generated from the two signatures and compiled in the SignalAdapterInstances files;
// ConnectWithAdapter picks one by the two entries' signature numbers.
template <typename SlotSig> class SignalAdapter {
public:
  // Tokenizes and converts the list, then connects an AdapterCall in the slot's place. Every
  // refusal is logged where it is found and answered false, leaving nothing connected.
  template <typename SignalSig>
  static bool ConnectAdapted(Signals* source, Slots* destination, const SignalSlotEntry& signalEntry,
                             const SignalSlotEntry& slotEntry, std::string_view args);

  // One token per slot argument, converted in slot order; stops at the first refusal.
  template <typename SignalSig>
  static bool ParseAdapterArgs(const std::vector<std::string_view>& tokens, AdapterArgs<SlotSig>& args,
                               std::string_view signalName, std::string_view slotName);
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
