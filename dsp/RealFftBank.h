#pragma once

// Real FFTs of every power-of-two size up to a maximum, set up in advance so that switching
// size on the audio thread only selects one. Forward transforms are unscaled; inverse ones are
// divided by the size. Data is in place in the packed CCS layout (size / 2 + 1 interleaved
// pairs) and must come from AllocateBuffer.

#include <cstdint>
#include <memory>
#include <vector>

namespace Norvane::Platform::Ipp {
struct IppsFFTSpec_R_32f;
}

namespace Norvane::dsp {

class RealFftBank {
public:
  RealFftBank() = default;
  RealFftBank(const RealFftBank&) = delete;
  RealFftBank& operator=(const RealFftBank&) = delete;
  ~RealFftBank();

  // Sets up sizes 2, 4, .. maxSize (a power of two, at least 2); allocates and plans, so never on
  // the audio path. Throws CException when a size cannot be set up. Selects nothing.
  void Prepare(uint64_t maxSize);
  void Release();

  // Makes `size` current; false (and nothing selected) for a size that was not set up.
  bool Select(uint64_t size);
  uint64_t GetSize() const { return mSize; }
  uint64_t GetMaxSize() const { return mMaxSize; }

  // In place on the current size; false when no size is selected or the data is unusable.
  bool Forward(float* data) const;
  bool Inverse(float* data) const;

  // Aligned storage for the transforms' data (freed by the deleter).
  struct BufferDeleter {
    void operator()(float* data) const;
  };
  using Buffer = std::unique_ptr<float[], BufferDeleter>;
  static Buffer AllocateBuffer(uint64_t count);

private:
  struct Entry {
    Platform::Ipp::IppsFFTSpec_R_32f* mSpec = nullptr;
    uint8_t* mSpecMemory = nullptr;
  };

  std::vector<Entry> mEntries; // index = order - 1
  uint8_t* mWorkBuffer = nullptr;
  uint64_t mMaxSize = 0;
  uint64_t mSize = 0;
  const Entry* mCurrent = nullptr;
};

} // namespace Norvane::dsp
