#include "wrapperlib/src/NorvaneProcessor/SamplesManagerRecord.h"

#include "basictools/CException.h"

#include <cstring>
#include <type_traits>

namespace Norvane::WrapperLib {
namespace {

template <class Integer> void AppendLittleEndian(std::string& out, Integer value) {
  using Unsigned = std::make_unsigned_t<Integer>;
  auto bits = static_cast<Unsigned>(value);
  for (std::size_t i = 0; i < sizeof(Integer); ++i) {
    out.push_back(static_cast<char>(bits & 0xFF));
    bits = static_cast<Unsigned>(bits >> 8);
  }
}

} // namespace

ISamplesManager::AudioSample::AudioSample(std::string_view path, int32_t first) : mFirst(first) {
  if (path.size() > kMaxPathLength)
    NV_THROW("Audio sample path longer than " + std::to_string(kMaxPathLength) + " characters: " + std::string(path));
  std::memcpy(mPath, path.data(), path.size());
  mPathLength = path.size();
}

std::string RawAudioSampleWriter::SerializeAudioSample(const AudioSample& sample) const {
  std::string out(sample.mPath, kPathCapacity);
  out.reserve(kRecordSize);
  AppendLittleEndian(out, sample.mPathLength);
  AppendLittleEndian(out, sample.mFirst);
  AppendLittleEndian(out, sample.mSecond);
  return out;
}

} // namespace Norvane::WrapperLib
