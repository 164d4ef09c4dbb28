#pragma once

// Value lists and constants that engine modules read.

#include <array>

namespace Norvane::dsp {

// Tempo-synced rates (generators, chorus) and lengths (sampler time stretch, delay), in bars.
inline constexpr std::array<float, 9> kSyncedRates = {8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};
inline constexpr std::array<float, 9> kSyncedLengths = {0.03125f, 0.0625f, 0.125f, 0.25f, 0.5f,
                                                        1.0f,     2.0f,    4.0f,   8.0f};

// The meter's calibration levels in dB, selected by its "Calibration" step.
inline constexpr std::array<float, 3> kMeterCalibrations = {-18.0f, -14.0f, -8.0f};

// The largest float below 1: a generator's phase never reaches 1.
inline constexpr float kPhaseBound = 1.0f - 1.0f / 16777216.0f;

// Period in seconds of each MIDI note in equal temperament with A = 440 Hz.
const std::array<double, 128>& EqualTemperamentPeriods();

} // namespace Norvane::dsp
