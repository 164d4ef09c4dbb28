#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/variant2/variant.hpp>

namespace Norvane {

// One parameter's value: a float, or a block of bytes for data parameters.
// Blocks of up to 16 bytes live inline; longer ones on the heap.
class ParamValue {
public:
  static constexpr std::size_t kInlineCapacity = 16;

  ParamValue() = default;
  ParamValue(const void* data, std::size_t length);
  ParamValue(const ParamValue& other);
  ParamValue(ParamValue&& other) noexcept;
  ParamValue& operator=(const ParamValue& other);
  ParamValue& operator=(ParamValue&& other) noexcept;
  ~ParamValue();

  void SetFloat(float value);
  // Copies length bytes from data, or zeroes them when data is null.
  void SetData(const void* data, std::size_t length);

  float GetFloat() const;
  void GetData(const uint8_t*& data, uint32_t& size) const;
  std::size_t GetSize() const { return mSize; }

  bool IsFloat() const { return mValue.index() == 0; }
  bool IsInline() const { return mValue.index() == 2; }
  bool IsHeap() const { return mValue.index() == 1; }
  std::size_t GetHeapCapacity() const;

  bool operator==(const ParamValue& other) const;

private:
  struct HeapBlock {
    uint8_t* data;
    std::size_t capacity;
  };
  struct InlineBlock {
    uint8_t data[kInlineCapacity];
  };

  void FreeHeap();
  const uint8_t* Bytes() const;

  boost::variant2::variant<float, HeapBlock, InlineBlock> mValue{0.0f};
  std::size_t mSize = 4;
};

// The item of a list of `count` items that a normalised value selects, and back.
int IndexFromNormalized(float x, int count);
float NormalizedFromIndex(int index, int count);

} // namespace Norvane
