#include "tools/host/WavFile.h"

#include <sndfile.h>

#include <stdexcept>

namespace Norvane::Tools {

AudioData ReadAudioFile(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file)
    throw std::runtime_error(path + ": cannot read the audio file (" + sf_strerror(nullptr) + ")");
  AudioData audio;
  audio.mSampleRate = info.samplerate > 0 ? static_cast<uint32_t>(info.samplerate) : 0;
  const size_t channels = info.channels > 0 ? static_cast<size_t>(info.channels) : 0;
  const size_t frames = info.frames > 0 ? static_cast<size_t>(info.frames) : 0;
  std::vector<float> interleaved(frames * channels);
  const sf_count_t read = channels ? sf_readf_float(file, interleaved.data(), static_cast<sf_count_t>(frames)) : 0;
  sf_close(file);
  const size_t got = read > 0 ? static_cast<size_t>(read) : 0;
  audio.mChannels.assign(channels, std::vector<float>(got));
  for (size_t f = 0; f < got; ++f)
    for (size_t c = 0; c < channels; ++c)
      audio.mChannels[c][f] = interleaved[f * channels + c];
  return audio;
}

void WriteWavFile(const std::string& path, const AudioData& audio) {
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
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < channels; ++c)
      interleaved[f * channels + c] = audio.mChannels[c][f];
  // Clipping instead of wrapping when a float sample exceeds full scale.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
  const int closed = sf_close(file);
  if (written != static_cast<sf_count_t>(frames) || closed != 0)
    throw std::runtime_error(path + ": the audio file could not be written completely");
}

} // namespace Norvane::Tools
