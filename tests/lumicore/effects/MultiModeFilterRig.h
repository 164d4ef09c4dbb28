#pragma once

// Shared set-up for the multimode filter tests: a filter (or its slot wrapper) prepared at
// 48 kHz with blocks of 48, and measurements on rendered impulse responses.

#include "dsp/MultiModeFilter.h"

#include "tests/lumicore/analysis/ModuleRig.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <numeric>
#include <utility>
#include <vector>

namespace Norvane::Test::MultiModeFilterRig {

inline constexpr float kRate = 48000.f;
inline constexpr uint32_t kBlock = 48;
inline constexpr float kSqrtHalf = 0.70710677f;

using Settings = std::vector<std::pair<uint32_t, float>>;

// A filter with every mode allowed (list index = mode id), stereo, parameters set as plain values.
inline std::unique_ptr<dsp::MultiModeFilter> MakeFilter(const Settings& plain, bool installList = true) {
  auto filter = std::make_unique<dsp::MultiModeFilter>();
  if (installList) {
    std::vector<int32_t> all(dsp::MultiModeFilter::kModeCount);
    std::iota(all.begin(), all.end(), 0);
    filter->SetAllowedModes(all);
  }
  filter->SetParameter(dsp::MultiModeFilter::kStereo, 1.f);
  for (const auto& [index, value] : plain)
    filter->SetParameterPlain(index, value);
  filter->Prepare(kRate, kBlock);
  return filter;
}

// The left-channel response to a unit impulse (the same impulse on the right).
inline Signal ImpulseResponse(dsp::Module& module, size_t length = 16368) {
  const Signal impulse = Impulse(length);
  return Render(module, {impulse, impulse}, 2, kBlock)[0];
}

inline double LevelDb(const Signal& ir, double frequency) { return MagnitudeDbAt(ir, frequency, kRate); }

// The steady level of a sine at `frequency` (a divisor of 48000 / 768) through the module: deep
// stop bands sit below what a float impulse response resolves. Measured on the left output over
// the last 7680 samples (a whole number of periods) by correlation.
inline double SineLevelDb(dsp::Module& module, double frequency) {
  constexpr size_t kWindow = 7680;
  const Signal sine = Sine(frequency, kRate, 1.0, 2 * kWindow);
  const Signal out = Render(module, {sine, sine}, 2, kBlock)[0];
  double re = 0.0, im = 0.0;
  for (size_t i = kWindow; i < out.size(); ++i) {
    const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / kRate;
    re += out[i] * std::sin(phase);
    im += out[i] * std::cos(phase);
  }
  return Db(2.0 * std::hypot(re, im) / static_cast<double>(kWindow));
}

} // namespace Norvane::Test::MultiModeFilterRig
