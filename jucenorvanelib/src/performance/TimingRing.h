#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Norvane::JuceNorvaneLib::Performance {

// Single-producer single-consumer ring of records. One slot always stays free, so 4096 records
// wait at most. Push neither allocates nor locks: it is called from the audio and render threads.
template <typename T> class TimingRing {
public:
  static constexpr uint64_t kSlots = 4097;

  // Producer side. False when the ring is full; the record is then lost.
  bool Push(const T& record) noexcept {
    const uint64_t write = mWrite.load(std::memory_order_relaxed);
    const uint64_t next = write + 1 == kSlots ? 0 : write + 1;
    // Acquire: the consumer has finished reading the slot before it advanced past it.
    if (next == mRead.load(std::memory_order_acquire))
      return false;
    mSlots[write] = record;
    // Release: the consumer never sees the index before the record.
    mWrite.store(next, std::memory_order_release);
    return true;
  }

  // Consumer side: records waiting now.
  size_t Size() const noexcept {
    const uint64_t read = mRead.load(std::memory_order_relaxed);
    const uint64_t write = mWrite.load(std::memory_order_acquire);
    return static_cast<size_t>((write + kSlots - read) % kSlots);
  }

  // Consumer side: hands every waiting record, oldest first, to consume(const T&), then frees
  // their slots. Returns how many it handed over.
  template <typename Consume> size_t Drain(Consume&& consume) {
    const uint64_t read = mRead.load(std::memory_order_relaxed);
    const uint64_t write = mWrite.load(std::memory_order_acquire);
    const uint64_t count = (write + kSlots - read) % kSlots;
    uint64_t index = read;
    for (uint64_t i = 0; i < count; ++i) {
      consume(mSlots[index]);
      index = index + 1 == kSlots ? 0 : index + 1;
    }
    mRead.store(index, std::memory_order_release);
    return static_cast<size_t>(count);
  }

private:
  // Each index on its own cache line, so that producer and consumer do not share one.
  alignas(64) std::atomic<uint64_t> mWrite{0};
  alignas(64) std::atomic<uint64_t> mRead{0};
  alignas(64) T mSlots[kSlots];
};

} // namespace Norvane::JuceNorvaneLib::Performance
