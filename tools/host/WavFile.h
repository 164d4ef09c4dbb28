#pragma once

// Audio files for our command-line tools, through libsndfile.

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::Tools {

struct AudioData {
  uint32_t mSampleRate = 0;
  std::vector<std::vector<float>> mChannels; // one vector per channel, equal lengths

  size_t Frames() const { return mChannels.empty() ? 0 : mChannels.front().size(); }
};

// Throws std::runtime_error naming the file and the reason: libsndfile's, or a header that
// claims more frames than the file holds.
AudioData ReadAudioFile(const std::string& path);
// 24-bit PCM WAV; samples beyond full scale are clipped. Returns how many were clipped.
// Throws std::runtime_error on failure.
size_t WriteWavFile(const std::string& path, const AudioData& audio);

} // namespace Norvane::Tools
