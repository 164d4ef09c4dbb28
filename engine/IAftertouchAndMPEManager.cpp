#include "engine/IAftertouchAndMPEManager.h"

#include <algorithm>
#include <cmath>

namespace Norvane::engine {

namespace {

float Clamp01(float value) { return std::clamp(value, 0.f, 1.f); }

constexpr float kPressureScale = 0.007874016f; // 1 / 127

} // namespace

template <uint32_t N>
IAftertouchAndMPEManager<N>::IAftertouchAndMPEManager() {
  for (uint32_t i = 0; i < N; ++i)
    mPressure[i].mIndex = i;
  for (uint32_t c = 0; c < kChannels; ++c) {
    mBrightness[c].mIndex = c;
    mChannelBend[c] = dsp::SmootherSRL(kGlideTime, 1.f, 1);
  }
}

template <uint32_t N>
void IAftertouchAndMPEManager<N>::Glide(dsp::SmootherSRL& smoother, float target) {
  smoother.SetTarget(target);
  smoother.mRange = std::fabs(target - smoother.GetCurrent());
  smoother.UpdateCoefficients();
}

template <uint32_t N>
bool IAftertouchAndMPEManager<N>::Step(dsp::SmootherSRL& smoother) {
  if (smoother.IsSettled())
    return false;
  smoother.Next();
  return true;
}

template <uint32_t N>
void IAftertouchAndMPEManager<N>::SetSampleRate(float sampleRate, uint32_t blockSize) {
  mGlobalPressure.SetSampleRate(sampleRate, blockSize);
  mGlobalBend.SetSampleRate(sampleRate, blockSize);
  for (auto& smoother : mPressure)
    smoother.SetSampleRate(sampleRate, blockSize);
  for (uint32_t c = 0; c < kChannels; ++c) {
    mBrightness[c].SetSampleRate(sampleRate, blockSize);
    mChannelBend[c].SetSampleRate(sampleRate, blockSize);
  }
}

template <uint32_t N>
void IAftertouchAndMPEManager<N>::ResetMPE() {
  mGlobalPressure.Jump(0.f);
  mGlobalBend.Jump(mGlobalBend.GetTarget());
  mGlobalBrightness = 0.f;
  if (mMPEEnabled) {
    for (uint32_t c = 0; c < kChannels; ++c) {
      mPressure[c].Jump(0.f);
      mBrightness[c].Jump(0.f);
      mChannelBend[c].Jump(0.f);
    }
  }
  std::fill(std::begin(mPitchOffsets), std::end(mPitchOffsets), 0.f);
  for (auto& list : mChannelVoices)
    list.Clear();
}

template <uint32_t N>
void IAftertouchAndMPEManager<N>::SetChannelPressure(uint32_t channel, float value) {
  if (channel >= kChannels)
    return;
  mPressure[channel].Jump(value);
  for (uint8_t voice : mChannelVoices[channel])
    SetVoicePressure(voice, Clamp01(value + mGlobalPressure.GetCurrent()));
}

template <uint32_t N>
void IAftertouchAndMPEManager<N>::UpdateMPE(std::span<const uint32_t> activeVoices) {
  if (!mMPEEnabled && !mPressureGlobal) {
    for (uint32_t voice : activeVoices) {
      if (voice < N)
        SetVoicePressure(voice, mPressure[voice].Next());
    }
  }
  const bool globalPressureMoved = Step(mGlobalPressure);
  if (globalPressureMoved && !mMPEEnabled && mPressureGlobal)
    SetGlobalPressure(mGlobalPressure.GetCurrent());
  const bool globalBendMoved = Step(mGlobalBend);
  if (!mMPEEnabled) {
    for (uint32_t voice : activeVoices) {
      if (voice < N)
        mPitchOffsets[voice] = mGlobalBend.GetCurrent();
    }
    return;
  }
  for (uint32_t c = 0; c < kChannels; ++c) {
    const VoiceList& voices = mChannelVoices[c];
    if (Step(mPressure[c]) || globalPressureMoved) {
      const float pressure = Clamp01(mGlobalPressure.GetCurrent() + mPressure[c].GetCurrent());
      for (uint8_t voice : voices)
        SetVoicePressure(voice, pressure);
    }
    if (Step(mBrightness[c])) {
      const float brightness = Clamp01(mBrightness[c].GetCurrent() + mGlobalBrightness);
      for (uint8_t voice : voices)
        SetVoiceBrightness(voice, brightness);
    }
    if (Step(mChannelBend[c]) || globalBendMoved) {
      const float offset = mChannelBend[c].GetCurrent() + mGlobalBend.GetCurrent();
      for (uint8_t voice : voices)
        mPitchOffsets[voice] = offset;
    }
  }
}

template <uint32_t N>
bool IAftertouchAndMPEManager<N>::StartVoiceMPE(uint32_t channel, uint32_t voice, bool legato,
                                                const MPEStartValues& values) {
  if (channel >= kChannels || voice >= N)
    return false;
  const auto voiceByte = static_cast<uint8_t>(voice);
  if (legato) {
    for (uint32_t c = 0; c < kChannels; ++c) {
      if (c != channel && mChannelVoices[c].Remove(voiceByte))
        break;
    }
  }
  VoiceList& voices = mChannelVoices[channel];
  const bool appended = !voices.Contains(voiceByte) && voices.PushBack(voiceByte);
  if (!mMPEEnabled) {
    mPressure[voice].Jump(0.f);
    SetVoicePressure(voice, 0.f);
    if (mPressureGlobal)
      SetGlobalPressure(mGlobalPressure.GetTarget());
    return false;
  }
  // The new voice takes its channel's values at once, without a glide from older ones.
  mChannelBend[channel].Jump(values.mChannelBend);
  mGlobalBend.Jump(values.mGlobalBend);
  mBrightness[channel].Jump(values.mChannelBrightness);
  mGlobalBrightness = values.mGlobalBrightness;
  const float brightness = Clamp01(values.mChannelBrightness + values.mGlobalBrightness);
  for (uint8_t u : voices) {
    mPitchOffsets[u] = values.mChannelBend + values.mGlobalBend;
    SetVoiceBrightness(u, brightness);
  }
  mPressure[channel].Jump(values.mChannelPressure);
  const float pressure = Clamp01(values.mChannelPressure + mGlobalPressure.GetCurrent());
  for (uint8_t u : voices)
    SetVoicePressure(u, pressure);
  return appended;
}

template <uint32_t N>
void IAftertouchAndMPEManager<N>::SetGlobalBend(float semitones) {
  Glide(mGlobalBend, semitones);
}

template <uint32_t N>
void IAftertouchAndMPEManager<N>::SetAftertouch(float value) {
  Glide(mGlobalPressure, value);
  if (!mMPEEnabled) {
    mPressureGlobal = true;
    SetPressureGlobal(true);
  }
}

template <uint32_t N>
void IAftertouchAndMPEManager<N>::SetMPEEnabled(bool on) {
  if (on != mMPEEnabled)
    ResetMPE();
  mMPEEnabled = on;
  if (on) {
    mPressureGlobal = false;
    SetPressureGlobal(false);
  }
}

template <uint32_t N>
void IAftertouchAndMPEManager<N>::SetGlobalBrightness(float value) {
  if (!mMPEEnabled)
    return;
  mGlobalBrightness = value;
  for (uint32_t c = 0; c < kChannels; ++c) {
    const float brightness = Clamp01(value + mBrightness[c].GetCurrent());
    for (uint8_t voice : mChannelVoices[c])
      SetVoiceBrightness(voice, brightness);
  }
}

template <uint32_t N>
void IAftertouchAndMPEManager<N>::SetChannelBend(uint32_t channel, float semitones) {
  if (mMPEEnabled && channel < kChannels)
    Glide(mChannelBend[channel], semitones);
}

template <uint32_t N>
void IAftertouchAndMPEManager<N>::SetChannelBrightness(uint32_t channel, float value) {
  if (mMPEEnabled && channel < kChannels)
    Glide(mBrightness[channel], value);
}

template <uint32_t N>
void IAftertouchAndMPEManager<N>::HandlePolyAftertouch(uint8_t note, uint8_t channel, uint8_t pressure) {
  if (mMPEEnabled)
    return;
  mPressureGlobal = false;
  SetPressureGlobal(false);
  FixedList<uint32_t, N> voices;
  GetVoicesOfNote(note, channel, voices);
  for (uint32_t voice : voices) {
    if (voice < N)
      Glide(mPressure[voice], static_cast<float>(pressure) * kPressureScale);
  }
}

template <uint32_t N>
void IAftertouchAndMPEManager<N>::RemoveVoiceFromChannel(uint32_t voice, uint32_t channel) {
  if (channel < kChannels && voice < N)
    mChannelVoices[channel].Remove(static_cast<uint8_t>(voice));
}

template class IAftertouchAndMPEManager<32>;

} // namespace Norvane::engine
