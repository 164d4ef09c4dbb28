#pragma once

// A bounded queue of the packets a processor hands its host after a block (output values,
// display data). The packets live inside the object: pushing never allocates, and a full queue
// drops the packet with an error line rather than growing.

#include "basictools/Log.h"

#include <cstdint>

namespace Norvane {

template <class Packet, uint32_t Capacity> class OutputPacketManager {
public:
  static constexpr uint32_t kCapacity = Capacity;

  // False, and the packet dropped, when the queue is full.
  bool Push(const Packet& packet) {
    if (mCount >= Capacity) {
      CLog::Log("audio_engine", LogError,
                "OutputPacketManager buffer full : ", "processorsdk/tools/OutputPacketManager");
      return false;
    }
    mPackets[mCount++] = packet;
    return true;
  }

  // Hands out the queued packets (null when there are none) and empties the queue; the packets
  // stay readable until the next push.
  const Packet* Drain(uint32_t& count) {
    count = mCount;
    mCount = 0;
    return count != 0 ? mPackets : nullptr;
  }

  uint32_t Size() const { return mCount; }
  bool Empty() const { return mCount == 0; }
  void Clear() { mCount = 0; }

private:
  Packet mPackets[Capacity] = {};
  uint32_t mCount = 0;
};

} // namespace Norvane
