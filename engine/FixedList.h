#pragma once

// A list with its room inside the object: the voice machinery's lists (held keys, active voices,
// channel voice lists, chord intervals) change on the audio thread and must never allocate.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace Norvane::engine {

template <class T, uint32_t Capacity>
class FixedList {
public:
  static constexpr uint32_t kCapacity = Capacity;

  uint32_t Size() const { return mCount; }
  bool Empty() const { return mCount == 0; }
  bool Full() const { return mCount >= Capacity; }
  void Clear() { mCount = 0; }

  T& operator[](uint32_t i) { return mItems[i]; }
  const T& operator[](uint32_t i) const { return mItems[i]; }
  T& Back() { return mItems[mCount - 1]; }
  const T* begin() const { return mItems.data(); }
  const T* end() const { return mItems.data() + mCount; }
  T* begin() { return mItems.data(); }
  T* end() { return mItems.data() + mCount; }
  std::span<const T> View() const { return {mItems.data(), mCount}; }

  // False, and nothing stored, when the list is full.
  bool PushBack(const T& value) {
    if (mCount >= Capacity)
      return false;
    mItems[mCount++] = value;
    return true;
  }

  bool Contains(const T& value) const { return std::find(begin(), end(), value) != end(); }

  // The position of the first equal entry, or Size().
  uint32_t IndexOf(const T& value) const {
    return static_cast<uint32_t>(std::find(begin(), end(), value) - begin());
  }

  void EraseAt(uint32_t i) {
    if (i >= mCount)
      return;
    std::copy(begin() + i + 1, end(), begin() + i);
    --mCount;
  }

  // Removes the first equal entry; false when there is none.
  bool Remove(const T& value) {
    const uint32_t i = IndexOf(value);
    if (i >= mCount)
      return false;
    EraseAt(i);
    return true;
  }

  // Keeps an ascending list without duplicates; false when present or full.
  bool InsertSorted(const T& value) {
    T* position = std::lower_bound(begin(), end(), value);
    if ((position != end() && *position == value) || mCount >= Capacity)
      return false;
    std::copy_backward(position, end(), end() + 1);
    *position = value;
    ++mCount;
    return true;
  }

private:
  std::array<T, Capacity> mItems{};
  uint32_t mCount = 0;
};

} // namespace Norvane::engine
