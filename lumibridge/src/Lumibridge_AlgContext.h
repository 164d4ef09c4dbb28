#pragma once

#include "platform/aax/AAX.h"

#include <cstddef>

class AAX_IMIDINode;

namespace Norvane::Lumibridge {

// Declared only here; its definition belongs to the parameters object.
class Lumibridge_Parameters;

struct Lumibridge_PrivateData {
  Lumibridge_Parameters* mParameters;
};

// The context record of one instance. A field's AAX index is its position, so the order is
// part of the format.
struct Lumibridge_AlgContext {
  int32_t* bypassPort;
  float* sampleRate;
  AAX_IMIDINode* midiInputNode;
  AAX_IMIDINode* midiOutputNode;
  AAX_IMIDINode* transportNode;
  float** audioIn;
  float** audioOut;
  int32_t* sideChainIn;
  int32_t* bufferLength;
  void* bypassValueBlock;
  Lumibridge_PrivateData* privateData;
};

enum EAlgFieldIndex : AAX_CFieldIndex {
  eAlgFieldID_BypassPort = offsetof(Lumibridge_AlgContext, bypassPort) / sizeof(void*),
  eAlgFieldID_SampleRate = offsetof(Lumibridge_AlgContext, sampleRate) / sizeof(void*),
  eAlgFieldID_MidiInputNode = offsetof(Lumibridge_AlgContext, midiInputNode) / sizeof(void*),
  eAlgFieldID_MidiOutputNode = offsetof(Lumibridge_AlgContext, midiOutputNode) / sizeof(void*),
  eAlgFieldID_TransportNode = offsetof(Lumibridge_AlgContext, transportNode) / sizeof(void*),
  eAlgFieldID_AudioIn = offsetof(Lumibridge_AlgContext, audioIn) / sizeof(void*),
  eAlgFieldID_AudioOut = offsetof(Lumibridge_AlgContext, audioOut) / sizeof(void*),
  eAlgFieldID_SideChainIn = offsetof(Lumibridge_AlgContext, sideChainIn) / sizeof(void*),
  eAlgFieldID_BufferLength = offsetof(Lumibridge_AlgContext, bufferLength) / sizeof(void*),
  eAlgFieldID_BypassValueBlock = offsetof(Lumibridge_AlgContext, bypassValueBlock) / sizeof(void*),
  eAlgFieldID_PrivateData = offsetof(Lumibridge_AlgContext, privateData) / sizeof(void*),
};

static_assert(sizeof(Lumibridge_AlgContext) == 11 * sizeof(void*));
static_assert(sizeof(Lumibridge_PrivateData) == 8);

} // namespace Norvane::Lumibridge
