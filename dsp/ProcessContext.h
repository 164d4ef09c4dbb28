#pragma once

// The per-block record that a parent hands to each module, and the MIDI currency inside the
// DSP library.

#include <cstdint>

namespace Norvane::dsp {

// One MIDI event of a block. Kind 1 is a short message (the engine treats kind 2 alike).
struct EngineEvent {
  int32_t mKind = 0;
  int32_t mSampleOffset = 0;
  uint8_t mStatus = 0;
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;
  uint8_t mReserved[12] = {};
};

// A count and room for 256 events; lives inside the processor, never allocates.
struct EngineEventList {
  static constexpr uint32_t kCapacity = 256;

  void Clear() { mCount = 0; }
  bool IsFull() const { return mCount >= kCapacity; }
  // False, and the event dropped, when the list is full.
  bool Push(const EngineEvent& event) {
    if (mCount >= kCapacity)
      return false;
    mEvents[mCount++] = event;
    return true;
  }

  uint32_t mCount = 0;
  EngineEvent mEvents[kCapacity];
};

struct ProcessContext {
  float** mInputs = nullptr;
  float** mAuxInputs = nullptr;
  float** mOutputs = nullptr;
  float** mAuxOutputs = nullptr;
  EngineEventList* mMidiIn = nullptr;
  EngineEventList* mMidiOut = nullptr;
  // One output list per MIDI output port of the processor (none for most engines).
  EngineEventList* mMidiOutPorts = nullptr;
  uint32_t mNbMidiOutPorts = 0;
  uint32_t mNbInputs = 0;
  uint32_t mNbAuxInputs = 0;
  uint32_t mNbOutputs = 0;
  uint32_t mNbAuxOutputs = 0;
  uint32_t mNbFrames = 0; // a multiple of 4
  float mTempo = 120.f;
  float mPosition = 0.f; // quarter notes
  uint8_t mIsPlaying = 0;
  int32_t mOffline = 0;
  int32_t mReserved1 = 0;
  float mReserved2 = 0.f;

  // The same block with other channel lists (what a parent hands a child).
  ProcessContext WithChannels(float** inputs, uint32_t nbInputs, float** outputs, uint32_t nbOutputs) const {
    ProcessContext child = *this;
    child.mInputs = inputs;
    child.mNbInputs = nbInputs;
    child.mOutputs = outputs;
    child.mNbOutputs = nbOutputs;
    return child;
  }
};

} // namespace Norvane::dsp
