#pragma once

#include "platform/aax/AAX.h"

// The host transport as a transport MIDI node offers it. Positions are in samples or in ticks
// (kAAX_TicksPerQuarter per quarter note).
class AAX_ITransport {
public:
  virtual ~AAX_ITransport() = default;
  virtual AAX_Result GetCurrentTempo(double* bpm) const = 0;
  virtual AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const = 0;
  virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;
  virtual AAX_Result GetCurrentTickPosition(int64_t* ticks) const = 0;
  virtual AAX_Result GetCurrentNativeSampleLocation(int64_t* sampleLocation) const = 0;
  virtual AAX_Result GetCustomTickPosition(int64_t* ticks, int64_t sampleLocation) const = 0;
};

class AAX_IMIDINode {
public:
  virtual ~AAX_IMIDINode() = default;
  // The packets of this block (input nodes).
  virtual AAX_CMidiStream* GetNodeBuffer() = 0;
  // Sends one packet (output nodes).
  virtual AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) = 0;
  // The transport (transport nodes); null elsewhere.
  virtual AAX_ITransport* GetTransport() = 0;
};
