#include "dsp/ParamEqBand.h"

#include <cmath>

namespace Norvane::dsp {

void ParamEqBand::Prepare(uint32_t blockSize) {
  mBlockLength = static_cast<int32_t>(blockSize);
  mBlockRecip = blockSize > 0 ? static_cast<float>(1.0 / blockSize) : 0.f;
  mStride = blockSize == 0 ? 4u : ((blockSize - 1) & ~size_t{3}) + 4u;
  mWork.Resize(kBufferCount * mStride);
  // Whatever the buffers held belongs to another length: the next update fills them afresh.
  mFirstUpdate = true;
}

void ParamEqBand::ClearState() {
  mS1[0] = mS1[1] = 0.f;
  mS2[0] = mS2[1] = 0.f;
  mFirstUpdate = true;
}

void ParamEqBand::Set(int32_t mode, float gain, float frequency, float k) {
  // Shelves and the peak divide by the gain and take its root: keep it positive (-120 dB).
  if (mode >= 3 && mode <= 5 && !(gain > 1e-6f))
    gain = 1e-6f;
  const bool modeChanged = !mModeValid || mode != mMode;
  const bool gainChanged = !mGainValid || gain != mGain;
  const bool frequencyChanged = !mFrequencyValid || frequency != mFrequency;
  const bool kChanged = !mKValid || k != mK;
  Ramped& r = mRamped[kRampR];
  Ramped& g = mRamped[kRampG];
  Ramped& low = mRamped[kRampLow];
  Ramped& band = mRamped[kRampBand];
  Ramped& high = mRamped[kRampHigh];

  if (modeChanged) {
    mMode = mode;
    mModeValid = true;
    ClearState();
    if (mode >= 0 && mode <= 2) {
      mFrequencyFactor = 1.f;
      low.mTarget = mode == 0 ? 1.f : 0.f;
      band.mTarget = mode == 1 ? 1.f : 0.f;
      high.mTarget = mode == 2 ? 1.f : 0.f;
    }
  }
  const bool shelfOrPeak = mode >= 3 && mode <= 5;
  if ((modeChanged || gainChanged) && shelfOrPeak) {
    const float e = gain * k;
    if (mode == 3) {
      low.mTarget = gain * gain;
      mFrequencyFactor = 1.f / std::sqrt(gain);
      band.mTarget = e;
      high.mTarget = 1.f;
    } else if (mode == 4) {
      mFrequencyFactor = 1.f;
      low.mTarget = 1.f;
      band.mTarget = e;
      high.mTarget = 1.f;
    } else {
      low.mTarget = 1.f;
      mFrequencyFactor = std::sqrt(gain);
      high.mTarget = gain * gain;
      band.mTarget = e;
    }
  }
  if (frequencyChanged) {
    mFrequency = frequency;
    mFrequencyValid = true;
    mTan = std::tan(frequency * 3.1415927f);
    g.mTarget = mTan * mFrequencyFactor;
  } else if (modeChanged || (gainChanged && (mode == 3 || mode == 5))) {
    // The frequency factor moved with the mode (any mode: leaving a shelf resets it to 1) or
    // with a shelf's gain.
    g.mTarget = mTan * mFrequencyFactor;
  }
  // The damping follows the mode too: a peak's damping depends on its gain, the other modes'
  // does not, so leaving or entering the peak mode recomputes it.
  if (modeChanged || gainChanged || kChanged) {
    if (gainChanged) {
      mGain = gain;
      mGainValid = true;
    }
    if (kChanged) {
      mK = k;
      mKValid = true;
    }
    r.mTarget = mode == 4 ? (k * 0.5f) / gain : k * 0.5f;
    if (shelfOrPeak)
      band.mTarget = gain * k;
  }
  mHTarget = 1.f / ((2.f * r.mTarget + g.mTarget) * g.mTarget + 1.f);

  if (mFirstUpdate) {
    for (uint32_t c = 0; c < kRampedCount; ++c) {
      mRamped[c].mCurrent = mRamped[c].mTarget;
      mRampActive[c] = true;
    }
    mFirstUpdate = false;
  }
}

void ParamEqBand::Ramp() {
  if (mBlockLength <= 0)
    return;
  static constexpr Buffer kBufferOf[kRampedCount] = {kR, kG, kLowMix, kBandMix, kHighMix};
  const uint32_t length = static_cast<uint32_t>(mBlockLength);
  const bool hadRampR = mRampActive[kRampR];
  const bool hadRampG = mRampActive[kRampG];
  for (uint32_t c = 0; c < kRampedCount; ++c) {
    Ramped& value = mRamped[c];
    float* buffer = mWork.Data() + kBufferOf[c] * mStride;
    bool ramped = false;
    if (value.mCurrent != value.mTarget) {
      const float start = value.mCurrent;
      const float span = value.mTarget - value.mCurrent;
      for (uint32_t j = 0; j < length; ++j)
        buffer[j] = start + span * static_cast<float>(j) * mBlockRecip;
      value.mCurrent = value.mTarget;
      ramped = true;
    } else if (mRampActive[c]) {
      FillConstant(buffer, length, &value.mTarget);
    }
    mRampActive[c] = ramped;
  }

  float* h = mWork.Data() + kH * mStride;
  if (mRampActive[kRampR] || mRampActive[kRampG]) {
    const float* r = mWork.Data() + kR * mStride;
    const float* g = mWork.Data() + kG * mStride;
    for (uint32_t j = 0; j < length; ++j)
      h[j] = 1.f / (2.f * r[j] * g[j] + 1.f + g[j] * g[j]);
  } else if (hadRampR || hadRampG) {
    FillConstant(h, length, &mHTarget);
  }
}

void ParamEqBand::Process(const float* input, float* output, uint32_t count, uint32_t channel) {
  for (uint32_t j = 0; j < count; ++j)
    output[j] = Tick(input[j], j, channel);
}

void ParamEqBand::ProcessStereo(const float* inputs[2], float* outputs[2], uint32_t count) {
  const float* b = mWork.Data();
  const size_t s = mStride;
  float s1l = mS1[0], s2l = mS2[0], s1r = mS1[1], s2r = mS2[1];
  for (uint32_t j = 0; j < count; ++j) {
    const float r2g = 2.f * b[j] + b[s + j];
    const float g = b[s + j];
    const float h = b[2 * s + j];
    const float lowMix = b[3 * s + j];
    const float bandMix = b[4 * s + j];
    const float highMix = b[5 * s + j];
    const float highL = (inputs[0][j] - r2g * s1l - s2l) * h;
    const float highR = (inputs[1][j] - r2g * s1r - s2r) * h;
    const float bandL = s1l + g * highL;
    const float bandR = s1r + g * highR;
    s1l = bandL + g * highL;
    s1r = bandR + g * highR;
    const float lowL = s2l + g * bandL;
    const float lowR = s2r + g * bandR;
    s2l = lowL + g * bandL;
    s2r = lowR + g * bandR;
    outputs[0][j] = bandL * bandMix + lowL * lowMix + highL * highMix;
    outputs[1][j] = bandR * bandMix + lowR * lowMix + highR * highMix;
  }
  mS1[0] = s1l;
  mS2[0] = s2l;
  mS1[1] = s1r;
  mS2[1] = s2r;
}

} // namespace Norvane::dsp
