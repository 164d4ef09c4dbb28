#pragma once

// A circular delay buffer with fractional reads. Positions not written since the last clear or
// resize read as the fill value, so clearing costs no pass over the storage.
//
// Delay d reads the sample written d writes ago (delay 1 is the newest). A delay outside
// 0 .. size is clamped into it, so that no tap reaches outside the storage: delay 0 reads the
// same position as delay size (the oldest sample, about to be overwritten).

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Norvane::dsp {

template <class T>
class DelayLineBase {
public:
  DelayLineBase() = default;
  DelayLineBase(const DelayLineBase& other) { *this = other; }
  DelayLineBase& operator=(const DelayLineBase& other) {
    if (this != &other) {
      mStorage = other.mStorage;
      mData = mStorage.empty() ? nullptr : mStorage.data();
      mSize = other.mSize;
      mWrite = other.mWrite;
      mAllpassState = other.mAllpassState;
      mUnwrittenStart = other.mUnwrittenStart;
      mUnwrittenEnd = other.mUnwrittenEnd;
      mFill = other.mFill;
    }
    return *this;
  }
  // A moved vector keeps its storage, so the data pointer stays valid.
  DelayLineBase(DelayLineBase&&) noexcept = default;
  DelayLineBase& operator=(DelayLineBase&&) noexcept = default;
  virtual ~DelayLineBase() = default;

  // Allocates: outside the audio path. A negative size counts as 0.
  void Resize(int32_t size) {
    const int32_t count = size > 0 ? size : 0;
    mStorage.assign(static_cast<size_t>(count), T{});
    mData = mStorage.empty() ? nullptr : mStorage.data();
    mSize = count;
    mUnwrittenStart = 0;
    mUnwrittenEnd = count;
    mWrite = 0;
    mAllpassState = T{};
  }

  // Constant time: every position reads the fill value (0) until written again.
  void Clear() {
    mUnwrittenStart = 0;
    mUnwrittenEnd = mSize;
    mWrite = 0;
    mAllpassState = T{};
    mFill = T{};
  }

  void Write(T x) {
    if (mSize <= 0)
      return;
    mData[mWrite] = x;
    if (mWrite == mUnwrittenStart && mWrite < mUnwrittenEnd)
      mUnwrittenStart = mWrite + 1;
    if (++mWrite >= mSize)
      mWrite -= mSize;
  }

  T Sample(int32_t delay) const {
    if (mSize <= 0)
      return mFill;
    int32_t index = mWrite - HeldDelay(delay);
    if (index < 0)
      index += mSize;
    assert(index >= 0 && index < mSize);
    if (index >= mUnwrittenStart && index < mUnwrittenEnd)
      return mFill;
    return mData[index];
  }

  // Between delay d (fraction 0) and d + 1 (fraction 1).
  T ReadLinear(int32_t delay, T fraction) const {
    delay = HeldDelay(delay);
    const T a = Sample(delay);
    const T b = Sample(delay + 1);
    return (b - a) * fraction + a;
  }

  // First-order allpass interpolation; the line has one allpass state, so one allpass tap.
  T ReadAllpass(int32_t delay, T fraction) {
    delay = HeldDelay(delay);
    const T eta = (T(1) - fraction) / (T(1) + fraction);
    const T y = eta * Sample(delay) + Sample(delay + 1) - eta * mAllpassState;
    mAllpassState = y;
    return y;
  }

  // Four-point, fifth-order, second-order-osculating polynomial over delays d - 1 .. d + 2.
  T ReadPolynomial(int32_t delay, T fraction) const {
    delay = HeldDelay(delay);
    const T p = Sample(delay + 2);
    const T q = Sample(delay + 1);
    const T r = Sample(delay);
    const T s = Sample(delay - 1);
    const T c0 = r;
    const T c1 = (q - s) * T(0.5);
    const T c2 = (q + s) * T(0.5) - r;
    const T c3 = (q - r) * T(4.5) - (p - s) * T(1.5);
    const T c4 = (p - s) * T(2.5) - (q - r) * T(7.5);
    const T c5 = (q - r) * T(3) + s - p;
    const T x = fraction;
    return ((((c5 * x + c4) * x + c3) * x + c2) * x + c1) * x + c0;
  }

  // Written through since the last clear or resize: every position holds a stored sample, so a
  // caller may read and write the storage directly (GetData, SetWriteIndex) with no fill check.
  bool IsFullyWritten() const { return mSize > 0 && mUnwrittenStart >= mUnwrittenEnd; }
  T* GetData() { return mData; }
  // For fully written lines only: where the next write goes (0 .. size - 1).
  void SetWriteIndex(int32_t index) {
    assert(IsFullyWritten() && index >= 0 && index < mSize);
    mWrite = index;
  }

  int32_t GetSize() const { return mSize; }
  int32_t GetWriteIndex() const { return mWrite; }
  T GetFillValue() const { return mFill; }
  void SetFillValue(T fill) { mFill = fill; }

protected:
  // 0 .. size: the delays one wrap can reach.
  int32_t HeldDelay(int32_t delay) const { return delay < 0 ? 0 : (delay > mSize ? mSize : delay); }

  std::vector<T> mStorage;
  T* mData = nullptr;
  int32_t mSize = 0;
  int32_t mWrite = 0;
  T mAllpassState{};
  int32_t mUnwrittenStart = 0;
  int32_t mUnwrittenEnd = 0;
  T mFill{};
};

extern template class DelayLineBase<float>;

} // namespace Norvane::dsp
