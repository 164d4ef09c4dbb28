#include "basictools/ParamValue.h"

#include "basictools/Log.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace Norvane {

namespace v2 = boost::variant2;

ParamValue::ParamValue(const void* data, std::size_t length) { SetData(data, length); }

ParamValue::ParamValue(const ParamValue& other) { *this = other; }

ParamValue::ParamValue(ParamValue&& other) noexcept : mValue(other.mValue), mSize(other.mSize) {
  other.mValue.emplace<0>(0.0f);
  other.mSize = 4;
}

ParamValue& ParamValue::operator=(const ParamValue& other) {
  if (this == &other)
    return *this;
  if (other.IsFloat())
    SetFloat(v2::get<0>(other.mValue));
  else
    SetData(other.Bytes(), other.mSize);
  return *this;
}

ParamValue& ParamValue::operator=(ParamValue&& other) noexcept {
  if (this == &other)
    return *this;
  FreeHeap();
  mValue = other.mValue;
  mSize = other.mSize;
  other.mValue.emplace<0>(0.0f);
  other.mSize = 4;
  return *this;
}

ParamValue::~ParamValue() { FreeHeap(); }

void ParamValue::FreeHeap() {
  if (auto* heap = v2::get_if<1>(&mValue)) {
    delete[] heap->data;
    mValue.emplace<0>(0.0f);
  }
}

void ParamValue::SetFloat(float value) {
  FreeHeap();
  mValue.emplace<0>(value);
  mSize = 4;
}

void ParamValue::SetData(const void* data, std::size_t length) {
  // `data` may point into this value's own storage: every path copies it before that storage is
  // freed or re-created.
  auto fill = [&](uint8_t* target) {
    if (data)
      std::memmove(target, data, length);
    else
      std::memset(target, 0, length);
  };
  if (length <= kInlineCapacity) {
    uint8_t copy[kInlineCapacity];
    fill(copy);
    FreeHeap();
    std::memcpy(mValue.emplace<2>().data, copy, length);
  } else if (auto* heap = v2::get_if<1>(&mValue); heap && heap->capacity >= length && heap->capacity <= 2 * length) {
    fill(heap->data);
  } else {
    auto* block = new uint8_t[length];
    fill(block);
    FreeHeap();
    mValue.emplace<1>(HeapBlock{block, length});
  }
  mSize = length;
}

float ParamValue::GetFloat() const {
  if (const float* f = v2::get_if<0>(&mValue))
    return *f;
  CLog::Log("internal", LogError, "GetFloat called on a ParamValue containing data.");
  return 0.0f;
}

const uint8_t* ParamValue::Bytes() const {
  switch (mValue.index()) {
  case 0:
    return reinterpret_cast<const uint8_t*>(v2::get_if<0>(&mValue));
  case 1:
    return v2::get<1>(mValue).data;
  default:
    return v2::get<2>(mValue).data;
  }
}

void ParamValue::GetData(const uint8_t*& data, uint32_t& size) const {
  data = Bytes();
  size = static_cast<uint32_t>(mSize);
}

std::size_t ParamValue::GetHeapCapacity() const {
  const auto* heap = v2::get_if<1>(&mValue);
  return heap ? heap->capacity : 0;
}

bool ParamValue::operator==(const ParamValue& other) const {
  if (IsFloat() != other.IsFloat())
    return false;
  if (IsFloat())
    return v2::get<0>(mValue) == v2::get<0>(other.mValue);
  return mSize == other.mSize && std::memcmp(Bytes(), other.Bytes(), mSize) == 0;
}

int IndexFromNormalized(float x, int count) {
  if (count < 1)
    return 0;
  float product = static_cast<float>(count) * x;
  int index = INT_MIN; // NaN and out-of-range products, as the hardware conversion gives them
  if (!std::isnan(product) && product > -2147483648.0f && product < 2147483648.0f)
    index = static_cast<int>(product);
  if (index < 0)
    return 0;
  if (index > count - 1)
    return count - 1;
  return index;
}

float NormalizedFromIndex(int index, int count) {
  if (count - 1 == 0)
    return 0.0f;
  return static_cast<float>(index) / static_cast<float>(count - 1);
}

} // namespace Norvane
