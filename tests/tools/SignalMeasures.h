#pragma once

// Measures for rendered vocoder output: band envelopes and their correlation with the
// modulator's, level over the spoken part and frame pitch. Test code only.

#include <cstddef>
#include <vector>

namespace Norvane::Test {

struct BandCorrelation {
  std::vector<double> mPerBand; // best correlation per band, 0 for a band that hardly varies
  double mMean = 0.0;
};

// Eight half-octave bands from 250 Hz, RMS envelopes over 10 ms frames in dB (floor -80 dB);
// per band the best correlation of `output` against `modulator` at lags 0 to 30 ms.
BandCorrelation EnvelopeCorrelation(const std::vector<float>& modulator, const std::vector<float>& output,
                                    double sampleRate);

// Frames (10 ms) where the modulator's level is within 30 dB of its loudest frame.
std::vector<bool> SpokenFrames(const std::vector<float>& modulator, double sampleRate);
// RMS in dBFS over the frames marked true.
double RmsOverFrames(const std::vector<float>& signal, const std::vector<bool>& frames, double sampleRate);

// Pitch per 10 ms frame (40 ms analysis window), 0 where no clear period is found (60 to 1000 Hz).
std::vector<double> FramePitches(const std::vector<float>& signal, double sampleRate);

double Median(std::vector<double> values);

} // namespace Norvane::Test
