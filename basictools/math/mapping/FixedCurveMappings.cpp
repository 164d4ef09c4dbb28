#include "basictools/math/mapping/FixedCurveMappings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Norvane::MappingTools {

namespace {

constexpr std::array<float, 21> kEnveloppeTimes = {
    0.f,         0.00027507564f, 0.0010502888f, 0.0021755984f, 0.0035509765f, 0.005501513f,
    0.008077221f, 0.01192828f,   0.017554827f,  0.025682062f,  0.037835404f,  0.049538624f,
    0.07797144f, 0.09225037f,    0.1501913f,    0.19727924f,   0.29808196f,   0.37982947f,
    0.5333717f,  0.6857886f,     1.f};

constexpr std::array<float, 10> kMixerTimes = {0.f,         0.0014065391f, 0.0041949414f, 0.008587291f,
                                               0.019222703f, 0.03842073f,  0.09179519f,   0.28584823f,
                                               0.55262184f,  1.f};

} // namespace

// ---- EnveloppeTime

float EnveloppeTimeMapping::Map(float position) const {
  if (position >= 1.f)
    return 1.f;
  if (!(position > 0.f))
    return 0.f;
  const float t = 20.f * position;
  const int i = std::min(static_cast<int>(t), 19);
  const float f = t - static_cast<float>(i);
  return (1.f - f) * kEnveloppeTimes[i] + f * kEnveloppeTimes[i + 1];
}

float EnveloppeTimeMapping::Unmap(float value) const {
  if (value >= 1.f)
    return 1.f;
  if (!(value > 0.f)) // not a number included: it would pass every test of the search below
    return 0.f;
  int i = 0;
  while (i < 19 && value > kEnveloppeTimes[i + 1])
    ++i;
  return ((value - kEnveloppeTimes[i]) / (kEnveloppeTimes[i + 1] - kEnveloppeTimes[i]) + static_cast<float>(i)) *
         0.05f;
}

void EnveloppeTimeMapping::MapBlock(float* values, uint32_t count) const { MapBlockPerValue(*this, values, count); }

// ---- MixerTime

float MixerTimeMapping::Map(float position) const {
  if (position >= 1.f)
    return 1.f;
  if (!(position >= 0.f))
    return 0.f;
  const float t = 9.f * position;
  const int i = std::min(static_cast<int>(t), 8);
  const float f = t - static_cast<float>(i);
  return (1.f - f) * kMixerTimes[i] + f * kMixerTimes[i + 1];
}

float MixerTimeMapping::Unmap(float value) const {
  if (value >= 1.f)
    return 1.f;
  if (!(value >= 0.f))
    return 0.f;
  int i = 0;
  while (i < 8 && value > kMixerTimes[i + 1])
    ++i;
  return ((value - kMixerTimes[i]) / (kMixerTimes[i + 1] - kMixerTimes[i]) + static_cast<float>(i)) * 0.11111111f;
}

void MixerTimeMapping::MapBlock(float* values, uint32_t count) const { MapBlockPerValue(*this, values, count); }

// ---- VuMeter

float VuMeterMapping::Map(float position) const { return position == 1.f ? 1.f : 0.f; }

float VuMeterMapping::Unmap(float value) const {
  if (std::isnan(value))
    return 0.f;
  const float g = std::pow(10.f, -3.f * value);
  const float level = std::log10(g);
  float slope;
  float offset;
  if (g > 0.1f) {
    slope = 0.5f;
    offset = 1.f;
  } else if (g > 0.031622775f) {
    slope = 0.4f;
    offset = 0.9f;
  } else if (g > 0.01f) {
    slope = 0.3f;
    offset = 0.75f;
  } else if (g > 0.0031622776f) {
    slope = 0.15f;
    offset = 0.45f;
  } else if (g > 0.001f) {
    slope = 0.05f;
    offset = 0.2f;
  } else if (g > 0.00031622776f) {
    slope = 0.1f;
    offset = 0.35f;
  } else {
    return 1.f;
  }
  return 1.f - (slope * level + offset);
}

void VuMeterMapping::MapBlock(float* values, uint32_t count) const { MapBlockPerValue(*this, values, count); }

} // namespace Norvane::MappingTools
