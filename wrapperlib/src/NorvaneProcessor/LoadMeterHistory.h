#pragma once

#include "wrapperlib/src/NorvaneProcessor/SpscRing.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Norvane::WrapperLib {

// One feedback stream: carries an auxiliary output channel of an engine to the editor through a
// ring of 200 ms of samples. The ring is replaced only under the busy flag; the audio side writes
// without taking it, so rates change only while the slot is not processed.
class LoadMeterHistory {
public:
  LoadMeterHistory() = default;
  LoadMeterHistory(const LoadMeterHistory&) = delete;
  LoadMeterHistory& operator=(const LoadMeterHistory&) = delete;

  // A new rate reallocates the ring (floor(rate x 0.2) + 1 places); the same rate keeps it.
  void SetRate(float sampleRate);

  float GetRate() const { return mSampleRate; }
  SpscByteFifo* GetFifo() const { return mFifo.get(); }

private:
  std::atomic<int32_t> mBusy{0};
  std::unique_ptr<SpscByteFifo> mFifo;
  float mSampleRate = 0.0f;
};

} // namespace Norvane::WrapperLib
