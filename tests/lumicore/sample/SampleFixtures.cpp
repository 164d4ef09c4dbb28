#include "tests/lumicore/sample/SampleFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <vector>

namespace Norvane::Test {

float FixtureValue(int64_t frame, int channel, int seed) {
  // Exact in single precision and inside -1..1.
  return static_cast<float>((frame % 1000) + 1000 * channel + 7 * seed) / 16384.0f - 0.5f;
}

std::string WriteFloatWav(const std::string& path, int channels, int64_t frames, int sampleRate, int seed,
                          const SF_INSTRUMENT* instrument) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    ADD_FAILURE() << "cannot write " << path << ": " << sf_strerror(nullptr);
    return path;
  }
  if (instrument != nullptr) {
    SF_INSTRUMENT copy = *instrument;
    EXPECT_EQ(sf_command(file, SFC_SET_INSTRUMENT, &copy, sizeof(copy)), SF_TRUE);
  }
  std::vector<float> interleaved(static_cast<size_t>(frames * channels));
  for (int64_t frame = 0; frame < frames; ++frame)
    for (int channel = 0; channel < channels; ++channel)
      interleaved[static_cast<size_t>(frame * channels + channel)] = FixtureValue(frame, channel, seed);
  EXPECT_EQ(sf_writef_float(file, interleaved.data(), frames), frames);
  sf_close(file);
  return path;
}

std::string WriteRandomBytes(const std::string& path, size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string content(bytes, '\0');
  for (auto& byte : content)
    byte = static_cast<char>(random() & 0xFF);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

SF_INSTRUMENT FixtureInstrument() {
  SF_INSTRUMENT instrument;
  std::memset(&instrument, 0, sizeof(instrument));
  instrument.gain = 1;
  instrument.basenote = 57;
  instrument.velocity_hi = 127;
  instrument.key_hi = 127;
  instrument.loop_count = 2;
  instrument.loops[0] = {SF_LOOP_FORWARD, 3, 40, 0};
  instrument.loops[1] = {SF_LOOP_ALTERNATING, 5, 20, 3};
  return instrument;
}

} // namespace Norvane::Test
