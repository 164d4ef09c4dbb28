#include "dsp/AlignedFloatBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <xmmintrin.h>

namespace Norvane::dsp {

namespace {

float* AllocateFloats(size_t count) {
  if (count > AlignedFloatBuffer::kMaxSize)
    throw std::length_error("vector too long");
  return static_cast<float*>(::operator new(count * sizeof(float), std::align_val_t{AlignedFloatBuffer::kAlignment}));
}

void FreeFloats(float* data) noexcept {
  if (data != nullptr)
    ::operator delete(data, std::align_val_t{AlignedFloatBuffer::kAlignment});
}

} // namespace

AlignedFloatBuffer::AlignedFloatBuffer(const AlignedFloatBuffer& other) {
  if (other.Size() > 0) {
    mBegin = AllocateFloats(other.Size());
    std::memcpy(mBegin, other.mBegin, other.Size() * sizeof(float));
    mEnd = mCapacity = mBegin + other.Size();
  }
}

AlignedFloatBuffer::AlignedFloatBuffer(AlignedFloatBuffer&& other) noexcept
    : mBegin(other.mBegin), mEnd(other.mEnd), mCapacity(other.mCapacity) {
  other.mBegin = other.mEnd = other.mCapacity = nullptr;
}

AlignedFloatBuffer& AlignedFloatBuffer::operator=(const AlignedFloatBuffer& other) {
  if (this != &other) {
    AlignedFloatBuffer copy(other);
    *this = std::move(copy);
  }
  return *this;
}

AlignedFloatBuffer& AlignedFloatBuffer::operator=(AlignedFloatBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    mBegin = other.mBegin;
    mEnd = other.mEnd;
    mCapacity = other.mCapacity;
    other.mBegin = other.mEnd = other.mCapacity = nullptr;
  }
  return *this;
}

void AlignedFloatBuffer::Resize(size_t size) {
  const size_t oldSize = Size();
  if (size <= oldSize) {
    mEnd = mBegin + size;
    return;
  }
  if (size <= Capacity()) {
    std::fill(mEnd, mBegin + size, 0.f);
    mEnd = mBegin + size;
    return;
  }
  if (size > kMaxSize)
    throw std::length_error("vector too long");
  const size_t capacity = Capacity();
  const size_t grown = capacity <= kMaxSize - capacity / 2 ? capacity + capacity / 2 : kMaxSize;
  const size_t newCapacity = std::max(size, grown);
  float* storage = AllocateFloats(newCapacity);
  if (oldSize > 0)
    std::memcpy(storage, mBegin, oldSize * sizeof(float));
  std::fill(storage + oldSize, storage + size, 0.f);
  FreeFloats(mBegin);
  mBegin = storage;
  mEnd = storage + size;
  mCapacity = storage + newCapacity;
}

void AlignedFloatBuffer::Reallocate(size_t capacity) {
  const size_t kept = std::min(Size(), capacity);
  float* storage = capacity > 0 ? AllocateFloats(capacity) : nullptr;
  if (kept > 0)
    std::memcpy(storage, mBegin, kept * sizeof(float));
  FreeFloats(mBegin);
  mBegin = storage;
  mEnd = storage + kept;
  mCapacity = storage + capacity;
}

void AlignedFloatBuffer::Release() noexcept {
  FreeFloats(mBegin);
  mBegin = mEnd = mCapacity = nullptr;
}

float* FillConstant(float* destination, uint32_t count, const float* value) {
  const float v = *value;
  if (v == 0.f && !std::signbit(v)) {
    std::memset(destination, 0, count * sizeof(float));
    return destination + count;
  }
  const __m128 lanes = _mm_set1_ps(v);
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4)
    _mm_storeu_ps(destination + i, lanes);
  for (; i < count; ++i)
    destination[i] = v;
  return destination + count;
}

} // namespace Norvane::dsp
