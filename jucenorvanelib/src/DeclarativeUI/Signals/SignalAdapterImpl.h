#pragma once

// The generic body of every adapter; included only by the files that instantiate them.

#include "jucenorvanelib/src/DeclarativeUI/Signals/AdapterCall.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/ParseAdapterArg.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalAdapter.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalConnector.h"

#include "basictools/Log.h"

#include <boost/any.hpp>

#include <cstddef>
#include <tuple>
#include <utility>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

template <typename SlotSig>
template <typename SignalSig>
bool SignalAdapter<SlotSig>::ParseAdapterArgs(const std::vector<std::string_view>& tokens, AdapterArgs<SlotSig>& args,
                                              std::string_view signalName, std::string_view slotName) {
  constexpr std::size_t count = std::tuple_size_v<decltype(args.mConstants)>;
  if (tokens.size() != count) {
    NV_LOG_AT("description", LogError, "Bad number of arguments for slot ", slotName, ". Expected ", count, ", got ",
              tokens.size(), ".");
    return false;
  }
  return [&]<std::size_t... P>(std::index_sequence<P...>) {
    // && stops at the first refusal, so later tokens are neither read nor reported.
    return (ParseAdapterArg<SignalSig>(tokens[P], std::get<P>(args.mConstants), args.mIndexes[P],
                                       static_cast<int>(P) + 1, signalName, slotName) &&
            ...);
  }
  (std::make_index_sequence<count>{});
}

template <typename SlotSig>
template <typename SignalSig>
bool SignalAdapter<SlotSig>::ConnectAdapted(Signals* source, Slots* destination, const SignalSlotEntry& signalEntry,
                                            const SignalSlotEntry& slotEntry, std::string_view args) {
  std::vector<std::string_view> tokens;
  if (!SignalConnector::TokenizeAdapterArgs(args, tokens, slotEntry.mName))
    return false;

  const auto* stored = boost::any_cast<SlotCallable<SlotSig>>(&slotEntry.mValue);
  if (stored == nullptr || !*stored) {
    // An empty target would throw at every emission: refuse it as the direct connection does.
    CLog::Log("internal", LogError, "[SignalConnector::Connect] any_cast<boost::signals2::slot<??? *> failed ");
    return false;
  }
  SlotCallable<SlotSig> target = *stored;

  AdapterArgs<SlotSig> converted;
  if (!ParseAdapterArgs<SignalSig>(tokens, converted, signalEntry.mName, slotEntry.mName))
    return false;

  return SignalConnector::Connect<SignalSig>(source, destination, signalEntry, slotEntry,
                                             AdapterCall<SignalSig, SlotSig>(std::move(target), std::move(converted)));
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

// Instantiates ConnectAdapted and ParseAdapterArgs of the slot signature SLOT for all 13 signal
// signatures; both are given as signature numbers.
#define NV_SIGNAL_ADAPTER_PAIR(SLOT, SIGNAL)                                                                           \
  template bool SignalAdapter<SignatureFor<SLOT>::type>::ConnectAdapted<SignatureFor<SIGNAL>::type>(                   \
      Signals*, Slots*, const SignalSlotEntry&, const SignalSlotEntry&, std::string_view);                             \
  template bool SignalAdapter<SignatureFor<SLOT>::type>::ParseAdapterArgs<SignatureFor<SIGNAL>::type>(                 \
      const std::vector<std::string_view>&, AdapterArgs<SignatureFor<SLOT>::type>&, std::string_view,                  \
      std::string_view);
#define NV_SIGNAL_ADAPTERS_FOR_SLOT(SLOT)                                                                              \
  NV_SIGNAL_ADAPTER_PAIR(SLOT, e_void_void)                                                                            \
  NV_SIGNAL_ADAPTER_PAIR(SLOT, e_void_int)                                                                             \
  NV_SIGNAL_ADAPTER_PAIR(SLOT, e_void_int_int)                                                                         \
  NV_SIGNAL_ADAPTER_PAIR(SLOT, e_void_int_int_int)                                                                     \
  NV_SIGNAL_ADAPTER_PAIR(SLOT, e_void_int_float)                                                                       \
  NV_SIGNAL_ADAPTER_PAIR(SLOT, e_void_string)                                                                          \
  NV_SIGNAL_ADAPTER_PAIR(SLOT, e_void_string_string)                                                                   \
  NV_SIGNAL_ADAPTER_PAIR(SLOT, e_void_string_int)                                                                      \
  NV_SIGNAL_ADAPTER_PAIR(SLOT, e_void_string_int_int)                                                                  \
  NV_SIGNAL_ADAPTER_PAIR(SLOT, e_void_double)                                                                          \
  NV_SIGNAL_ADAPTER_PAIR(SLOT, e_void_double_double)                                                                   \
  NV_SIGNAL_ADAPTER_PAIR(SLOT, e_void_double_int)                                                                      \
  NV_SIGNAL_ADAPTER_PAIR(SLOT, e_void_string_double)
