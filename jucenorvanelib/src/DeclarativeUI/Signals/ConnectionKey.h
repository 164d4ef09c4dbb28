#pragma once

#include <functional>
#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class Signals;
class Slots;

// Names one connection: a signal of a source holder to a slot of a destination holder. The
// source is always the holder that stores the record. Holders compare by address, names byte
// by byte; an adapted connection has the same key as a direct one.
struct ConnectionKey {
  const Signals* mSource = nullptr;
  std::string mSignalName;
  const Slots* mDestination = nullptr;
  std::string mSlotName;

  friend bool operator<(const ConnectionKey& a, const ConnectionKey& b) {
    if (a.mSource != b.mSource)
      return std::less<const Signals*>()(a.mSource, b.mSource);
    if (int order = a.mSignalName.compare(b.mSignalName); order != 0)
      return order < 0;
    if (a.mDestination != b.mDestination)
      return std::less<const Slots*>()(a.mDestination, b.mDestination);
    return a.mSlotName.compare(b.mSlotName) < 0;
  }
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
