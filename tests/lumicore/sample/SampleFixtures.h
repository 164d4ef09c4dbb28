#pragma once

// Sound files for the sample tests, written at test time with libsndfile's own writer.

#include <sndfile.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace Norvane::Test {

// The value a fixture holds at a frame and channel: distinct per frame, channel and file seed.
float FixtureValue(int64_t frame, int channel, int seed = 0);

// Writes a 32-bit float WAV of FixtureValue samples; returns the path. Fails the test when the
// writer refuses.
std::string WriteFloatWav(const std::string& path, int channels, int64_t frames, int sampleRate, int seed = 0,
                          const SF_INSTRUMENT* instrument = nullptr);
// Writes `bytes` pseudo-random bytes (reproducible from the seed); returns the path.
std::string WriteRandomBytes(const std::string& path, size_t bytes, unsigned seed);
// An instrument record whose every field survives a WAV round trip.
SF_INSTRUMENT FixtureInstrument();

// Polls the predicate until it holds or the timeout passes; returns its last value. The timeout
// only bounds a failure, so it is generous for loaded sanitizer machines.
template <class Predicate>
bool WaitFor(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (predicate())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return predicate();
}

} // namespace Norvane::Test
