#pragma once

// Work buffers of modules: float arrays whose storage is aligned to 16 bytes, sized outside the
// audio path.

#include <cstddef>
#include <cstdint>

namespace Norvane::dsp {

class AlignedFloatBuffer {
public:
  static constexpr size_t kAlignment = 16;
  // The largest element count a buffer accepts.
  static constexpr size_t kMaxSize = (size_t{1} << 62) - 5;

  AlignedFloatBuffer() = default;
  explicit AlignedFloatBuffer(size_t size) { Resize(size); }
  AlignedFloatBuffer(const AlignedFloatBuffer& other);
  AlignedFloatBuffer(AlignedFloatBuffer&& other) noexcept;
  AlignedFloatBuffer& operator=(const AlignedFloatBuffer& other);
  AlignedFloatBuffer& operator=(AlignedFloatBuffer&& other) noexcept;
  ~AlignedFloatBuffer() { Release(); }

  // Shrinking moves the end; growing zero-fills the new elements (reallocating to at least one
  // and a half times the capacity when needed). Throws std::bad_alloc, or std::length_error
  // "vector too long" past kMaxSize.
  void Resize(size_t size);
  // New storage of exactly `capacity` elements, keeping the elements that fit.
  void Reallocate(size_t capacity);
  // Frees the storage and empties the buffer.
  void Release() noexcept;

  float* Data() { return mBegin; }
  const float* Data() const { return mBegin; }
  size_t Size() const { return static_cast<size_t>(mEnd - mBegin); }
  size_t Capacity() const { return static_cast<size_t>(mCapacity - mBegin); }
  bool Empty() const { return mEnd == mBegin; }
  float& operator[](size_t i) { return mBegin[i]; }
  const float& operator[](size_t i) const { return mBegin[i]; }
  float* begin() { return mBegin; }
  float* end() { return mEnd; }
  const float* begin() const { return mBegin; }
  const float* end() const { return mEnd; }

private:
  float* mBegin = nullptr;
  float* mEnd = nullptr;
  float* mCapacity = nullptr;
};

// Writes the value `count` times (four at a time, then one at a time); returns the position
// after the last value written.
float* FillConstant(float* destination, uint32_t count, const float* value);

// Hands out consecutive areas of one work buffer: area k starts k x stride floats after the
// start. Null once the next area would pass the end.
class BufferAreas {
public:
  BufferAreas(float* start, size_t size, size_t stride) : mStart(start), mSize(size), mStride(stride) {}
  float* Next() {
    if (mStride == 0 || mSize / mStride <= mNext)
      return nullptr;
    return mStart + mStride * mNext++;
  }

private:
  float* mStart;
  size_t mSize;
  size_t mStride;
  size_t mNext = 0;
};

} // namespace Norvane::dsp
