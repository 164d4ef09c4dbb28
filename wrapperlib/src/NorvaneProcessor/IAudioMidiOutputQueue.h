#pragma once

#include <cstdint>

namespace Norvane::WrapperLib {

// What the processing threads need of the MIDI output manager: a push onto its audio-side queue
// and the wake-up of its sending thread. Neither may allocate or block.
class IAudioMidiOutputQueue {
public:
  struct Packet {
    uint32_t mId = 0;
    int32_t mSampleOffset = 0;
    float mValue = 0.0f;
    uint8_t mExtra = 0;
  };

  virtual ~IAudioMidiOutputQueue() = default;

  // False when the queue is full (the manager logs it).
  virtual bool AddParameterPacketOnAudioMidiOutputQueue(const Packet& packet) = 0;
  // Whether either of its audio-side queues holds something.
  virtual bool HasAudioPackets() const = 0;
  // Raises the wake flag and signals the sending thread.
  virtual void WakeSendingThread() = 0;
};

} // namespace Norvane::WrapperLib
