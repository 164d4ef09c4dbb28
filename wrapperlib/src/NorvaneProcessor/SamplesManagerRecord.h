#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Norvane::WrapperLib {

// What the processor description needs of the samples manager: the record of an audio sample
// and its serialised form, which becomes the default value of an audio-sample parameter.
class ISamplesManager {
public:
  static constexpr std::size_t kPathCapacity = 256;
  static constexpr std::size_t kMaxPathLength = kPathCapacity - 1;

  struct AudioSample {
    // Throws CException for a path longer than kMaxPathLength bytes.
    AudioSample(std::string_view path, int32_t first);

    char mPath[kPathCapacity] = {};
    uint64_t mPathLength = 0;
    int32_t mFirst = 0;
    int32_t mSecond = -1;
  };

  virtual ~ISamplesManager() = default;
  virtual std::string SerializeAudioSample(const AudioSample& sample) const = 0;
};

// Stands in for the samples manager until it exists: writes the record's fields as they lie,
// little-endian and without padding (the 256 path bytes, the 64-bit length, the two 32-bit
// integers: 272 bytes).
class RawAudioSampleWriter : public ISamplesManager {
public:
  static constexpr std::size_t kRecordSize = kPathCapacity + 8 + 4 + 4;
  std::string SerializeAudioSample(const AudioSample& sample) const override;
};

} // namespace Norvane::WrapperLib
