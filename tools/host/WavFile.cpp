#include "tools/host/WavFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace Norvane::Tools {

namespace {

// Bytes per sample of an uncompressed encoding; 0 for a compressed one (those containers name
// the sample width of their decoded data as the subtype).
size_t SampleBytes(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
  case SF_FORMAT_FLAC:
  case SF_FORMAT_OGG:
  case SF_FORMAT_MPEG:
    return 0;
  default:
    break;
  }
  switch (format & SF_FORMAT_SUBMASK) {
  case SF_FORMAT_PCM_S8:
  case SF_FORMAT_PCM_U8:
  case SF_FORMAT_ULAW:
  case SF_FORMAT_ALAW:
    return 1;
  case SF_FORMAT_PCM_16:
    return 2;
  case SF_FORMAT_PCM_24:
    return 3;
  case SF_FORMAT_PCM_32:
  case SF_FORMAT_FLOAT:
    return 4;
  case SF_FORMAT_DOUBLE:
    return 8;
  default:
    return 0;
  }
}

constexpr size_t kReadChunkSamples = size_t{1} << 20;

} // namespace

AudioData ReadAudioFile(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file)
    throw std::runtime_error(path + ": cannot read the audio file (" + sf_strerror(nullptr) + ")");
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(file, sf_close);
  AudioData audio;
  audio.mSampleRate = info.samplerate > 0 ? static_cast<uint32_t>(info.samplerate) : 0;
  const size_t channels = info.channels > 0 ? static_cast<size_t>(info.channels) : 0;
  const uint64_t claimed = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
  std::error_code error;
  const uint64_t fileBytes = std::filesystem::file_size(path, error);
  if (error)
    throw std::runtime_error(path + ": cannot read the audio file (" + error.message() + ")");
  // The frame count comes from the file's header: an uncompressed file cannot hold more than
  // its size allows, and a compressed one is read chunk by chunk, never sized from the header.
  const size_t sampleBytes = SampleBytes(info.format);
  if (sampleBytes != 0 && channels != 0 && claimed > fileBytes / (sampleBytes * channels))
    throw std::runtime_error(path + ": the header claims " + std::to_string(claimed) + " frames of " +
                             std::to_string(channels) + " channels, more than the file's " +
                             std::to_string(fileBytes) + " bytes hold");
  audio.mChannels.assign(channels, {});
  if (channels == 0)
    return audio;
  const size_t chunk = static_cast<size_t>(
      std::min<uint64_t>(std::max<uint64_t>(claimed, 1), std::max<size_t>(kReadChunkSamples / channels, 1)));
  std::vector<float> interleaved(chunk * channels);
  uint64_t total = 0;
  while (total < claimed) {
    const sf_count_t read = sf_readf_float(file, interleaved.data(), static_cast<sf_count_t>(chunk));
    if (read <= 0)
      break;
    const size_t got = static_cast<size_t>(read);
    for (size_t c = 0; c < channels; ++c) {
      std::vector<float>& channel = audio.mChannels[c];
      const size_t start = channel.size();
      channel.resize(start + got);
      for (size_t f = 0; f < got; ++f)
        channel[start + f] = interleaved[f * channels + c];
    }
    total += got;
  }
  if (total < claimed)
    throw std::runtime_error(path + ": the file holds " + std::to_string(total) + " of the " +
                             std::to_string(claimed) + " frames its header claims");
  return audio;
}

size_t WriteWavFile(const std::string& path, const AudioData& audio) {
  const size_t channels = audio.mChannels.size();
  if (channels == 0 || audio.mSampleRate == 0)
    throw std::runtime_error(path + ": nothing to write");
  SF_INFO info{};
  info.samplerate = static_cast<int>(audio.mSampleRate);
  info.channels = static_cast<int>(channels);
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file)
    throw std::runtime_error(path + ": cannot write the audio file (" + sf_strerror(nullptr) + ")");
  const size_t frames = audio.Frames();
  std::vector<float> interleaved(frames * channels);
  size_t clipped = 0;
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < channels; ++c) {
      const float sample = audio.mChannels[c][f];
      clipped += std::fabs(sample) > 1.0f ? 1 : 0;
      interleaved[f * channels + c] = sample;
    }
  // Clipping instead of wrapping when a float sample exceeds full scale.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
  const int closed = sf_close(file);
  if (written != static_cast<sf_count_t>(frames) || closed != 0)
    throw std::runtime_error(path + ": the audio file could not be written completely");
  return clipped;
}

} // namespace Norvane::Tools
