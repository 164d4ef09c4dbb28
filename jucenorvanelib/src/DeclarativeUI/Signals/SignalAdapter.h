#pragma once

#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalConnector.h"

#include <string_view>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// Refusal of an adapted connection while no adapter is built for the pair.
void RefuseAdapter(int32_t signalType, int32_t slotType, const SignalSlotEntry& signalEntry,
                   const SignalSlotEntry& slotEntry);

// The adapter that lets a signal drive a slot of the signature SlotSig through an argument list.
// ConnectWithAdapter picks the instance from the two entries' signatures.
template <typename SlotSig> class SignalAdapter {
public:
  template <typename SignalSig>
  static bool ConnectAdapted(Signals* /*source*/, Slots* /*destination*/, const SignalSlotEntry& signalEntry,
                             const SignalSlotEntry& slotEntry, std::string_view args) {
    std::vector<std::string_view> tokens;
    if (!SignalConnector::TokenizeAdapterArgs(args, tokens, slotEntry.mName))
      return false;
    RefuseAdapter(SignatureOf<SignalSig>::value, SignatureOf<SlotSig>::value, signalEntry, slotEntry);
    return false;
  }
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
