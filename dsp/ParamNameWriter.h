#pragma once

// The fixed-capacity sink in which full parameter names are composed. Text past the capacity
// is cut silently; the total length tells the writer's creator that a name was cut.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Norvane::dsp {

class ParamNameWriter {
public:
  // `capacity` counts the terminator; `initialTotal` is what the total starts from (1 for the
  // terminator where the caller compares the total with the capacity).
  ParamNameWriter(char* buffer, uint32_t capacity, uint64_t initialTotal = 0)
      : mCapacity(buffer != nullptr ? capacity : 0), mBuffer(buffer), mTotal(initialTotal) {
    if (mCapacity > 0)
      mBuffer[0] = '\0';
  }

  ParamNameWriter& Append(const char* text, size_t length) {
    if (mCapacity > 0) {
      const size_t room = mCapacity - 1 - mLength;
      const size_t copied = length < room ? length : room;
      for (size_t i = 0; i < copied; ++i)
        mBuffer[mLength + i] = text[i];
      mLength += static_cast<uint32_t>(copied);
      mBuffer[mLength] = '\0';
    }
    mTotal += length;
    return *this;
  }
  ParamNameWriter& Append(std::string_view text) { return Append(text.data(), text.size()); }

  ParamNameWriter& AppendSeparator() { return Append("_", 1); }
  ParamNameWriter& AppendAmountSuffix() { return Append(std::string_view("_Amount")); }
  ParamNameWriter& AppendActivatedSuffix() { return Append(std::string_view("_Activated")); }
  ParamNameWriter& AppendNumber(uint32_t n) {
    char digits[10];
    const auto result = std::to_chars(digits, digits + sizeof(digits), n);
    return Append(digits, static_cast<size_t>(result.ptr - digits));
  }

  uint32_t GetCapacity() const { return mCapacity; }
  uint32_t GetLength() const { return mLength; }
  // Everything appended, cut or not, plus the starting count.
  uint64_t GetTotal() const { return mTotal; }
  std::string_view GetText() const { return {mBuffer, mLength}; }

private:
  uint32_t mCapacity;
  char* mBuffer;
  uint32_t mLength = 0;
  uint64_t mTotal;
};

// "<module>_<parameter>", or the parameter alone for an unnamed module.
inline void AppendParamName(std::string_view moduleName, std::string_view parameterName, ParamNameWriter& writer) {
  if (!moduleName.empty())
    writer.Append(moduleName).AppendSeparator();
  writer.Append(parameterName);
}

} // namespace Norvane::dsp
