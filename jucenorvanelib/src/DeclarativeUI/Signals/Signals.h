#pragma once

#include "jucenorvanelib/src/DeclarativeUI/Signals/ConnectionKey.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalSlotEntry.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/SignatureType.h"

#include <boost/signals2/connection.hpp>

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class SignalConnector;

// The named signals of an object built from the GUI description, and the connections made from
// them. The signal objects belong to the owner, which keeps them alive as long as the holder.
// Message thread only: the holder has no lock of its own.
class Signals {
public:
  using SignalTable = std::unordered_map<std::string, SignalSlotEntry>;
  using ConnectionMap = std::map<ConnectionKey, boost::signals2::connection>;

  Signals() = default;
  Signals(const Signals&) = delete;
  Signals& operator=(const Signals&) = delete;
  // Ends nothing: the connections end with the owner's signal objects.
  virtual ~Signals();

  // The owner's hook for signals made on demand: create the signal, register it under exactly
  // this name and answer true; false for a name the owner does not know.
  virtual bool CreateSignal(const std::string& name);

  // The first registration of a name wins; a later one only logs.
  template <typename Sig> void RegisterSignal(std::string_view name, Signal<Sig>* signal) {
    Register(name, SignatureOf<Sig>::value, boost::any(signal));
  }

  // Copies the entry of the name into out, creating the signal on demand; out is untouched on
  // failure. Nothing is remembered of a failed name: every lookup asks the hook again.
  bool GetSignal(const std::string& name, SignalSlotEntry& out);

  const ConnectionMap& GetConnections() const { return mConnections; }

private:
  friend class SignalConnector;

  void Register(std::string_view name, int32_t type, boost::any&& value);

  SignalTable mSignals;
  ConnectionMap mConnections;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
