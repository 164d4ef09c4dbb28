#include "wrapperlib/src/NorvaneProcessor/LoadMeterHistory.h"

#include <cmath>
#include <thread>

namespace Norvane::WrapperLib {

void LoadMeterHistory::SetRate(float sampleRate) {
  if (sampleRate == mSampleRate && mFifo)
    return;
  int32_t expected = 0;
  while (!mBusy.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
    expected = 0;
    std::this_thread::yield();
  }
  const double places = std::floor(static_cast<double>(sampleRate > 0.0f ? sampleRate : 0.0f) * 0.2) + 1.0;
  auto fifo = std::make_unique<SpscByteFifo>(static_cast<std::size_t>(places) - 1);
  mFifo.swap(fifo);
  mSampleRate = sampleRate;
  mBusy.store(0, std::memory_order_release);
  // The old ring goes here, after the flag is clear.
}

} // namespace Norvane::WrapperLib
