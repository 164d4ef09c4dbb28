#pragma once

#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalSlotEntry.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/Signals.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/SignatureType.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/Slots.h"

#include "basictools/Log.h"

#include <boost/any.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// Connects named signals of a source holder to named slots of a destination holder, directly
// (equal signatures, bare slot name) or through an argument adapter ("name(arguments)"), and
// records each connection on the source. Built on the stack for one pair of holders; owns
// nothing. Every refusal is logged and answered false; nothing here throws.
class SignalConnector {
public:
  SignalConnector(Signals* source, Slots* destination) : mSource(source), mDestination(destination) {}
  virtual ~SignalConnector() = default;

  // True only when a new connection was made.
  bool ConnectByName(const std::string& signalName, const std::string& slotText);
  // Removes the connection of the signal to the slot; an argument list in the text is ignored.
  bool Disconnect(const std::string& signalName, const std::string& slotText);
  // Looks both names up (the slot only when the signal exists) and checks equal signatures.
  bool CheckConnection(const std::string& signalName, const std::string& slotName, SignalSlotEntry& outSignal,
                       SignalSlotEntry& outSlot);

  // Removes the record of the pair and ends its connection if it is still alive.
  static bool Disconnect(Signals* source, Slots* destination, const SignalSlotEntry& signalEntry,
                         const SignalSlotEntry& slotEntry);

  // Connects the slot entry's own callable.
  template <typename Sig>
  static bool Connect(Signals* source, Slots* destination, const SignalSlotEntry& signalEntry,
                      const SignalSlotEntry& slotEntry);
  // Connects the given callable in the slot's place (adapters); the callable is consumed either
  // way. The connection tracks the destination: it ends when the destination holder dies.
  template <typename Sig>
  static bool Connect(Signals* source, Slots* destination, const SignalSlotEntry& signalEntry,
                      const SignalSlotEntry& slotEntry, SlotCallable<Sig> callable);

  // Runs functor(SignatureTag<Sig>{}) for the connectable signature of the number.
  template <typename Functor> static bool CallWithSignature(int32_t type, Functor&& functor);

  // Connects through the adapter of the pair (signal signature, slot signature).
  bool ConnectWithAdapter(const std::string& signalName, const std::string& slotName, std::string_view args);

  // Cuts an argument list into tokens (views into args); args loses its trailing blanks.
  static bool TokenizeAdapterArgs(std::string_view& args, std::vector<std::string_view>& tokens,
                                  std::string_view slotName);

private:
  static void LogBadEntry(const SignalSlotEntry& entry, int32_t expectedType, const char* what);

  Signals* mSource;
  Slots* mDestination;
};

template <typename Sig>
bool SignalConnector::Connect(Signals* source, Slots* destination, const SignalSlotEntry& signalEntry,
                              const SignalSlotEntry& slotEntry) {
  SlotCallable<Sig> callable;
  try {
    callable = boost::any_cast<const SlotCallable<Sig>&>(slotEntry.mValue);
  } catch (const boost::bad_any_cast& error) {
    LogBadEntry(slotEntry, SignatureOf<Sig>::value, error.what());
    return false;
  }
  if (!callable) {
    CLog::Log("internal", LogError, "[SignalConnector::Connect] any_cast<boost::signals2::slot<??? *> failed ");
    return false;
  }
  return Connect<Sig>(source, destination, signalEntry, slotEntry, std::move(callable));
}

template <typename Sig>
bool SignalConnector::Connect(Signals* source, Slots* destination, const SignalSlotEntry& signalEntry,
                              const SignalSlotEntry& slotEntry, SlotCallable<Sig> callable) {
  Signal<Sig>* signal = nullptr;
  try {
    signal = boost::any_cast<Signal<Sig>*>(signalEntry.mValue);
  } catch (const boost::bad_any_cast& error) {
    LogBadEntry(signalEntry, SignatureOf<Sig>::value, error.what());
    return false;
  }
  if (signal == nullptr) {
    CLog::Log("internal", LogError, "[SignalConnector::Connect] any_cast<boost::signals2::signal<??? *> failed ");
    return false;
  }
  boost::signals2::connection& record =
      source->mConnections[ConnectionKey{source, signalEntry.mName, destination, slotEntry.mName}];
  if (record.connected()) {
    CLog::Log("internal", LogError, "[SignalConnector::Connect] connection already exists ", signalEntry.mName);
    return false;
  }
  typename Signal<Sig>::slot_type slot(std::move(callable));
  slot.track_foreign(destination->GetLifetimeToken());
  record = signal->connect(slot, boost::signals2::at_back);
  return true;
}

template <typename Functor> bool SignalConnector::CallWithSignature(int32_t type, Functor&& functor) {
  switch (type) {
#define NV_CALL_SIGNATURE(TYPE)                                                                                        \
  case TYPE:                                                                                                           \
    return functor(SignatureTag<typename SignatureFor<TYPE>::type>{});
    NV_CALL_SIGNATURE(e_void_void)
    NV_CALL_SIGNATURE(e_void_int)
    NV_CALL_SIGNATURE(e_void_int_int)
    NV_CALL_SIGNATURE(e_void_int_int_int)
    NV_CALL_SIGNATURE(e_void_int_float)
    NV_CALL_SIGNATURE(e_void_string)
    NV_CALL_SIGNATURE(e_void_string_string)
    NV_CALL_SIGNATURE(e_void_string_int)
    NV_CALL_SIGNATURE(e_void_string_int_int)
    NV_CALL_SIGNATURE(e_void_double)
    NV_CALL_SIGNATURE(e_void_double_double)
    NV_CALL_SIGNATURE(e_void_double_int)
    NV_CALL_SIGNATURE(e_void_string_double)
#undef NV_CALL_SIGNATURE
  default:
    NV_LOG_AT("description", LogError, "This signal type does not exist");
    return false;
  }
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
