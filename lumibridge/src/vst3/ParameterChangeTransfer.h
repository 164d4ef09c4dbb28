#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace Norvane::Lumibridge {

// One writer, one reader, no lock: the writer stores the entry before it publishes the write
// index, the reader copies it before it publishes the read index. A full ring drops the newest
// change; a ring of capacity 0 drops everything.
class ParameterChangeTransfer {
public:
  struct Change {
    uint32_t id = 0;
    double value = 0.0;
    int32_t sampleOffset = 0;
  };

  // Not while a writer or the reader runs.
  void SetMaxParameters(int32_t count) {
    mCapacity = count > 0 ? static_cast<uint32_t>(count) * 2u : 0u;
    mEntries = mCapacity ? std::make_unique<Change[]>(mCapacity) : nullptr;
    mRead.store(0, std::memory_order_relaxed);
    mWrite.store(0, std::memory_order_relaxed);
  }
  uint32_t Capacity() const { return mCapacity; }

  bool AddChange(uint32_t id, double value, int32_t sampleOffset) {
    if (mCapacity == 0)
      return false;
    const uint32_t w = mWrite.load(std::memory_order_relaxed);
    const uint32_t next = w + 1 == mCapacity ? 0 : w + 1;
    if (next == mRead.load(std::memory_order_acquire))
      return false;
    mEntries[w] = {id, value, sampleOffset};
    mWrite.store(next, std::memory_order_release);
    return true;
  }

  bool GetNextChange(Change& out) {
    if (mCapacity == 0)
      return false;
    const uint32_t r = mRead.load(std::memory_order_relaxed);
    if (r == mWrite.load(std::memory_order_acquire))
      return false;
    out = mEntries[r];
    mRead.store(r + 1 == mCapacity ? 0 : r + 1, std::memory_order_release);
    return true;
  }

  void Clear() {
    Change dropped;
    while (GetNextChange(dropped)) {
    }
  }

private:
  uint32_t mCapacity = 0;
  std::unique_ptr<Change[]> mEntries;
  std::atomic<uint32_t> mRead{0};
  std::atomic<uint32_t> mWrite{0};
};

} // namespace Norvane::Lumibridge
