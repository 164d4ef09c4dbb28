#include "wrapperlib/src/Params/IVst2Effect.h"

namespace Norvane::WrapperLib {

int32_t QueryHostCapability(audioMasterCallback hostCallback, AEffect* effect, const char* capability) {
  if (!hostCallback)
    return 0;
  // The host takes the text as a mutable pointer but only reads it.
  void* text = const_cast<char*>(capability);
  return hostCallback(effect, audioMasterCanDo, 0, 0, text, 0.f) != 0 ? 1 : 0;
}

} // namespace Norvane::WrapperLib
