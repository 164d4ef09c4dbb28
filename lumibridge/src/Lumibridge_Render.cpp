#include "lumibridge/src/Lumibridge_Render.h"

namespace Norvane::Lumibridge {

// No instance hosts a plug-in yet, so every one is skipped: its outputs keep what the host put
// there.
void RenderAudio(void* const instancesBegin[], const void* instancesEnd) {
  (void)instancesBegin;
  (void)instancesEnd;
}

} // namespace Norvane::Lumibridge
