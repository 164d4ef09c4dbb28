#include "engine/VoiceKiller.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Norvane::engine {

VoiceKiller::VoiceKiller(std::string name) : dsp::UnitModule(std::move(name), 2, 2, kParamCount) {
  AddParameter(dsp::ModuleParam{std::string(kVoiceKillerParamNames[kState]), 3u, 0.f, 1.f});
  AddParameter(dsp::ModuleParam{std::string(kVoiceKillerParamNames[kStereo]), 2u, 0.f, 1.f});
  mParams[kStereo].SetPlain(1.f);
}

void VoiceKiller::MarkKillRequest(uint32_t index, float plain) {
  if (index == kState && plain == static_cast<float>(kFading) &&
      mParams[kState].GetPlain() == static_cast<float>(kFading)) {
    mChanged[kState] = 1;
    mAnyChanged = true;
  }
}

bool VoiceKiller::SetParameter(uint32_t index, float normalized) {
  const bool accepted = dsp::UnitModule::SetParameter(index, normalized);
  if (accepted && index == kState)
    MarkKillRequest(index, mParams[kState].ToPlain(normalized));
  return accepted;
}

bool VoiceKiller::SetParameterPlain(uint32_t index, float plain) {
  const bool accepted = dsp::UnitModule::SetParameterPlain(index, plain);
  if (accepted)
    MarkKillRequest(index, plain);
  return accepted;
}

void VoiceKiller::OnPrepare(float sampleRate, uint32_t blockSize) {
  mFade.SetSampleRate(sampleRate, 1);
  mGain.Resize(blockSize);
}

void VoiceKiller::OnReset(bool /*markChanged*/) {
  mFade.Set(1.f, 0.f);
  mParams[kState].SetPlain(static_cast<float>(kPass));
}

int32_t VoiceKiller::GetState() { return static_cast<int32_t>(mParams[kState].GetPlain()); }

bool VoiceKiller::UpdateParameters(dsp::ProcessContext& /*context*/) {
  if (IsChanged(kState) && mParams[kState].GetPlain() == 1.f)
    mFade.Set(1.f, 0.f);
  if (IsChanged(kStereo))
    mStereo = mParams[kStereo].GetPlain() > 0.5f;
  return true;
}

namespace {

// A null or missing channel reads as absent.
float* Channel(float** list, uint32_t count, uint32_t k) { return list != nullptr && k < count ? list[k] : nullptr; }

void Scale(float* out, const float* in, const float* gain, uint32_t count) {
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4)
    _mm_storeu_ps(out + i, _mm_mul_ps(_mm_loadu_ps(in + i), _mm_load_ps(gain + i)));
  for (; i < count; ++i)
    out[i] = in[i] * gain[i];
}

} // namespace

bool VoiceKiller::Process(dsp::ProcessContext& context) {
  const int32_t state = GetState();
  if (state == kPass)
    return true;
  const uint32_t channels = mStereo ? 2u : 1u;
  if (state == kSilent) {
    for (uint32_t k = 0; k < channels; ++k)
      if (float* out = Channel(context.mOutputs, context.mNbOutputs, k))
        std::fill_n(out, context.mNbFrames, 0.f);
    return true;
  }
  if (state != kFading)
    return true;

  // A block longer than the prepared one is faded in pieces of the gain buffer's length.
  const uint32_t piece = static_cast<uint32_t>(mGain.Size());
  for (uint32_t start = 0; piece > 0 && start < context.mNbFrames; start += piece) {
    const uint32_t count = std::min(piece, context.mNbFrames - start);
    mFade.ProcessBlock(mGain.Data(), count);
    for (uint32_t k = 0; k < channels; ++k) {
      float* out = Channel(context.mOutputs, context.mNbOutputs, k);
      const float* in = Channel(context.mInputs, context.mNbInputs, k);
      if (out == nullptr)
        continue;
      if (in == nullptr)
        std::fill_n(out + start, count, 0.f);
      else
        Scale(out + start, in + start, mGain.Data(), count);
    }
  }
  if (mFade.IsSettled())
    mParams[kState].SetPlain(static_cast<float>(kSilent));
  return true;
}

} // namespace Norvane::engine
