#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Norvane::WrapperLib {

// A lock-free ring between exactly one producer thread and one consumer thread, with N + 1
// element places of which N can be full. The two indices sit on separate cache lines. Storage is
// inline, so a ring lives wherever its owner puts it (the process-data manager's queue block);
// T must be trivially copyable.
template <class T, std::size_t N> class SpscRing {
public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kPlaces = N + 1;

  // Producer side. False, with nothing changed, when the ring is full.
  bool Push(const T& element) noexcept {
    const uint64_t write = mWrite.load(std::memory_order_relaxed);
    const uint64_t next = write + 1 == kPlaces ? 0 : write + 1;
    if (next == mRead.load(std::memory_order_acquire))
      return false;
    mPlaces[write] = element;
    mWrite.store(next, std::memory_order_release);
    return true;
  }

  // Consumer side. False when the ring is empty.
  bool Pop(T& element) noexcept {
    const uint64_t read = mRead.load(std::memory_order_relaxed);
    if (read == mWrite.load(std::memory_order_acquire))
      return false;
    element = mPlaces[read];
    mRead.store(read + 1 == kPlaces ? 0 : read + 1, std::memory_order_release);
    return true;
  }

  bool IsEmpty() const noexcept {
    return mRead.load(std::memory_order_acquire) == mWrite.load(std::memory_order_acquire);
  }
  std::size_t Size() const noexcept {
    const uint64_t write = mWrite.load(std::memory_order_acquire);
    const uint64_t read = mRead.load(std::memory_order_acquire);
    return static_cast<std::size_t>(write >= read ? write - read : write + kPlaces - read);
  }

  // Drops every element (read index = write index). Only while no consumer runs.
  void Clear() noexcept { mRead.store(mWrite.load(std::memory_order_acquire), std::memory_order_release); }

private:
  alignas(64) std::atomic<uint64_t> mWrite{0};
  alignas(64) std::atomic<uint64_t> mRead{0};
  alignas(64) std::array<T, kPlaces> mPlaces{};
};

// The same kind of ring of 32-bit samples, sized when it is made.
class SpscByteFifo {
public:
  explicit SpscByteFifo(std::size_t capacity) : mPlaces(capacity + 1), mSamples(new float[capacity + 1]()) {}

  std::size_t Capacity() const { return mPlaces - 1; }
  std::size_t Places() const { return mPlaces; }

  bool Push(float sample) noexcept {
    const uint64_t write = mWrite.load(std::memory_order_relaxed);
    const uint64_t next = write + 1 == mPlaces ? 0 : write + 1;
    if (next == mRead.load(std::memory_order_acquire))
      return false;
    mSamples[write] = sample;
    mWrite.store(next, std::memory_order_release);
    return true;
  }
  bool Pop(float& sample) noexcept {
    const uint64_t read = mRead.load(std::memory_order_relaxed);
    if (read == mWrite.load(std::memory_order_acquire))
      return false;
    sample = mSamples[read];
    mRead.store(read + 1 == mPlaces ? 0 : read + 1, std::memory_order_release);
    return true;
  }

  // Producer side: the places that a write can still fill.
  std::size_t FreePlaces() const noexcept {
    const uint64_t write = mWrite.load(std::memory_order_relaxed);
    const uint64_t read = mRead.load(std::memory_order_acquire);
    const uint64_t used = write >= read ? write - read : write + mPlaces - read;
    return static_cast<std::size_t>(mPlaces - 1 - used);
  }

  // Producer side: writes the first min(free places, count) samples and publishes them at once;
  // the number written.
  std::size_t Write(const float* source, std::size_t count) noexcept {
    const std::size_t n = count < FreePlaces() ? count : FreePlaces();
    const uint64_t write = mWrite.load(std::memory_order_relaxed);
    const std::size_t first = n < mPlaces - write ? n : static_cast<std::size_t>(mPlaces - write);
    std::copy(source, source + first, mSamples.get() + write);
    std::copy(source + first, source + n, mSamples.get());
    mWrite.store((write + n) % mPlaces, std::memory_order_release);
    return n;
  }

  // Consumer side: reads up to count samples into destination; the number read.
  uint64_t Read(float* destination, uint64_t count) noexcept {
    const uint64_t read = mRead.load(std::memory_order_relaxed);
    const uint64_t write = mWrite.load(std::memory_order_acquire);
    const uint64_t available = write >= read ? write - read : write + mPlaces - read;
    if (available == 0)
      return 0;
    const uint64_t n = available < count ? available : count;
    const uint64_t first = n < mPlaces - read ? n : mPlaces - read;
    std::copy(mSamples.get() + read, mSamples.get() + read + first, destination);
    std::copy(mSamples.get(), mSamples.get() + (n - first), destination + first);
    mRead.store((read + n) % mPlaces, std::memory_order_release);
    return n;
  }

private:
  std::size_t mPlaces;
  std::unique_ptr<float[]> mSamples;
  alignas(64) std::atomic<uint64_t> mWrite{0};
  alignas(64) std::atomic<uint64_t> mRead{0};
};

} // namespace Norvane::WrapperLib
