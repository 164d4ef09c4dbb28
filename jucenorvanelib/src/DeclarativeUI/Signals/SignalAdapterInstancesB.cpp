#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalAdapterImpl.h"

// Adapters into the slot signatures below, from every signal signature.
namespace Norvane::JuceNorvaneLib::DeclarativeUI {

NV_SIGNAL_ADAPTERS_FOR_SLOT(e_void_int_float)
NV_SIGNAL_ADAPTERS_FOR_SLOT(e_void_string)
NV_SIGNAL_ADAPTERS_FOR_SLOT(e_void_string_string)

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
