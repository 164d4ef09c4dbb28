#pragma once

namespace Norvane::Lumibridge {

// The native render callback: the context records (Lumibridge_AlgContext) of [begin, end).
void RenderAudio(void* const instancesBegin[], const void* instancesEnd);

} // namespace Norvane::Lumibridge
