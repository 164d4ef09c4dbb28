#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalAdapterImpl.h"

// Adapters into the slot signatures below, from every signal signature.
namespace Norvane::JuceNorvaneLib::DeclarativeUI {

NV_SIGNAL_ADAPTERS_FOR_SLOT(e_void_void)
NV_SIGNAL_ADAPTERS_FOR_SLOT(e_void_int)
NV_SIGNAL_ADAPTERS_FOR_SLOT(e_void_int_int)
NV_SIGNAL_ADAPTERS_FOR_SLOT(e_void_int_int_int)

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
