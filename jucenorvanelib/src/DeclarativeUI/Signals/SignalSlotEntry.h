#pragma once

#include <boost/any.hpp>

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// One registered name of a holder, and what lookups hand out. mValue holds exactly the type that
// mType names: a Signal<Sig>* (not owned) in a signal entry, a SlotCallable<Sig> in a slot entry.
// Copying clones the box, so a slot entry's copy carries its own callable.
struct SignalSlotEntry {
  std::string mName;
  int32_t mType = 0;
  boost::any mValue;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
