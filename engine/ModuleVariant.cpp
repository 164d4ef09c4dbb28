#include "engine/ModuleVariant.h"

#include "engine/PreparedBlockGuard.h"

#include <algorithm>

namespace Norvane::engine {

ModuleVariantBase::ModuleVariantBase(std::string name, uint32_t audioInputs, uint32_t audioOutputs,
                                     std::span<const uint32_t> extraInputs)
    : dsp::ModuleContainerBase(std::move(name), audioInputs, audioOutputs), mAudioInputs(audioInputs),
      mAudioOutputs(audioOutputs), mExtraCounts(extraInputs.begin(), extraInputs.end()) {
  uint32_t next = audioInputs;
  for (uint32_t count : mExtraCounts) {
    mExtraOffsets.push_back(next);
    next += count;
  }
  mNbInputs = next;
  const uint32_t widest = mExtraCounts.empty() ? 0u : *std::max_element(mExtraCounts.begin(), mExtraCounts.end());
  mChildInputs.assign(audioInputs + widest, nullptr);
}

void ModuleVariantBase::AddVariantParameters(uint32_t typeCount) {
  AddParameter(dsp::ModuleParam("ModuleType", typeCount, 0.f, 1.f));
  AddParameter(dsp::ModuleParam("Bypass", 2u, 0.f, 1.f));
  AddParameter(dsp::ModuleParam("CopyOnBypass", 2u, 0.f, 1.f));
  AddParameter(dsp::ModuleParam("CrossfadeOnBypass", 2u, 0.f, 1.f));
  AddParameter(dsp::ModuleParam("FadeOnModuleChange", 2u, 0.f, 1.f));
}

uint32_t ModuleVariantBase::GetSelectedType() {
  const float plain = GetParam(kModuleType).GetPlain();
  return plain > 0.f ? static_cast<uint32_t>(plain) : 0u;
}

uint32_t ModuleVariantBase::GetActiveType() {
  const uint32_t selected = GetSelectedType();
  if (selected == mActiveType)
    return selected;
  if (!IsOn(kFadeOnModuleChange)) {
    mActiveType = selected;
    return selected;
  }
  return mActiveType; // the old type fades out first
}

void ModuleVariantBase::ResetModule(uint32_t type, bool markChanged) {
  if (type < GetChildCount())
    GetChildModule(type).Reset(markChanged);
}

void ModuleVariantBase::Reset(bool markChanged) {
  ResetModule(GetActiveType(), markChanged);
  OnReset(markChanged);
  mFirstBlock = true;
  if (markChanged)
    dsp::RaiseAllFlags(mChanged, mAnyChanged);
}

void ModuleVariantBase::OnPrepare(float sampleRate, uint32_t blockSize) {
  mBypassGain.SetSampleRate(sampleRate, 1);
  mFadeGain.SetSampleRate(sampleRate, 1);
  mBypassGain.Jump(0.f);
  mFadeGain.Jump(1.f);
  mActiveType = GetSelectedType();
  mBlockSize = blockSize;
  mStride = PaddedBlock(std::max<uint32_t>(blockSize, 1));
  mGains.Release();
  mGains.Resize(2 * static_cast<size_t>(mStride));
}

void ModuleVariantBase::OnReset(bool /*markChanged*/) {
  mBypassGain.Jump(IsOn(kCrossfadeOnBypass) && !IsOn(kBypass) ? 1.f : 0.f);
  mFadeGain.Jump(1.f);
  mActiveType = GetSelectedType();
}

bool ModuleVariantBase::UpdateParameters(dsp::ProcessContext& /*context*/) {
  if (IsChanged(kFadeOnModuleChange) && !IsOn(kFadeOnModuleChange)) {
    mFadeGain.Jump(1.f);
    mActiveType = GetSelectedType();
  }
  const bool typeChanged = IsChanged(kModuleType);
  if (typeChanged || (IsChanged(kBypass) && !IsOn(kBypass))) {
    const uint32_t saved = mActiveType;
    const uint32_t selected = GetSelectedType();
    if (typeChanged && selected != saved) {
      if (IsOn(kFadeOnModuleChange)) {
        mFadeGain.SetTarget(0.f);
      } else {
        mActiveType = selected;
        mFadeGain.SetTarget(1.f);
      }
    }
    // A newly selected or re-enabled module starts clean; its pending parameter changes stay
    // flagged for its first update.
    if (!mFirstBlock || selected != saved)
      ResetModule(selected, false);
  }
  if (IsOn(kCrossfadeOnBypass) && IsChanged(kBypass)) {
    mBypassGain.SetTarget(IsOn(kBypass) ? 0.f : 1.f);
    return true;
  }
  if (IsChanged(kCrossfadeOnBypass) && !IsOn(kCrossfadeOnBypass))
    mBypassGain.Jump(0.f);
  return true;
}

uint32_t ModuleVariantBase::AudioChannels(const dsp::ProcessContext& context) const {
  return std::min({mAudioInputs, mAudioOutputs, context.mNbOutputs});
}

void ModuleVariantBase::ClearOutputs(dsp::ProcessContext& context) {
  for (uint32_t c = 0; c < context.mNbOutputs; ++c)
    if (context.mOutputs[c] != nullptr)
      std::fill_n(context.mOutputs[c], context.mNbFrames, 0.f);
}

void ModuleVariantBase::CopyInputs(dsp::ProcessContext& context) {
  const uint32_t channels = AudioChannels(context);
  for (uint32_t c = 0; c < channels; ++c) {
    float* out = context.mOutputs[c];
    const float* in = context.mInputs[c];
    if (out == nullptr || out == in)
      continue;
    if (in != nullptr)
      std::copy_n(in, context.mNbFrames, out);
    else
      std::fill_n(out, context.mNbFrames, 0.f);
  }
}

void ModuleVariantBase::MixWithInput(dsp::ProcessContext& context, const float* gains, float constant) {
  const uint32_t channels = AudioChannels(context);
  const uint32_t frames = context.mNbFrames;
  for (uint32_t c = 0; c < channels; ++c) {
    float* out = context.mOutputs[c];
    const float* in = context.mInputs[c];
    if (out == nullptr)
      continue;
    if (gains != nullptr) {
      if (in != nullptr) {
        for (uint32_t i = 0; i < frames; ++i)
          out[i] = (1.f - gains[i]) * in[i] + gains[i] * out[i];
      } else {
        for (uint32_t i = 0; i < frames; ++i)
          out[i] *= gains[i];
      }
    } else {
      const float dry = 1.f - constant;
      if (in != nullptr) {
        for (uint32_t i = 0; i < frames; ++i)
          out[i] = dry * in[i] + constant * out[i];
      } else {
        for (uint32_t i = 0; i < frames; ++i)
          out[i] *= constant;
      }
    }
  }
}

void ModuleVariantBase::ScaleOutputs(dsp::ProcessContext& context, const float* gains, float constant) {
  const uint32_t channels = AudioChannels(context);
  const uint32_t frames = context.mNbFrames;
  for (uint32_t c = 0; c < channels; ++c) {
    float* out = context.mOutputs[c];
    if (out == nullptr)
      continue;
    if (gains != nullptr) {
      for (uint32_t i = 0; i < frames; ++i)
        out[i] *= gains[i];
    } else if (constant == 0.f) {
      std::fill_n(out, frames, 0.f);
    } else {
      for (uint32_t i = 0; i < frames; ++i)
        out[i] *= constant;
    }
  }
}

bool ModuleVariantBase::Process(dsp::ProcessContext& context) {
  if (context.mNbInputs < mNbInputs || context.mInputs == nullptr)
    return false;
  if (ExceedsPreparedBlock(context.mNbFrames, mBlockSize)) {
    ClearOutputs(context);
    return false;
  }
  const bool bypassed = IsOn(kBypass);
  const bool copy = IsOn(kCopyOnBypass);
  const bool crossfade = IsOn(kCrossfadeOnBypass);

  if (!mBypassGain.IsSettled()) {
    if (crossfade)
      ProcessActive(context);
    float* ramp = mGains.Data();
    mBypassGain.ProcessBlock(ramp, context.mNbFrames); // one ramp shared by both channels
    if (copy)
      MixWithInput(context, ramp, 0.f);
    else
      ScaleOutputs(context, ramp, 0.f);
    return true;
  }
  if (!bypassed)
    return ProcessActive(context);

  const float gain = mBypassGain.GetCurrent();
  if (copy) {
    if (gain == 0.f)
      CopyInputs(context);
    else if (gain != 1.f)
      MixWithInput(context, nullptr, gain);
  } else if (gain != 1.f) {
    ScaleOutputs(context, nullptr, gain);
  }
  return true;
}

bool ModuleVariantBase::ProcessActive(dsp::ProcessContext& context) {
  if (ExceedsPreparedBlock(context.mNbFrames, mBlockSize)) {
    ClearOutputs(context);
    return false;
  }
  const uint32_t type = GetActiveType();
  bool result = false;
  if (type < GetChildCount()) {
    const uint32_t extras = mExtraCounts[type];
    const uint32_t count = mAudioInputs + extras;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t source = i < mAudioInputs ? i : mExtraOffsets[type] + (i - mAudioInputs);
      mChildInputs[i] = (context.mInputs != nullptr && source < context.mNbInputs) ? context.mInputs[source] : nullptr;
    }
    dsp::ProcessContext child = context.WithChannels(mChildInputs.data(), count, context.mOutputs, context.mNbOutputs);
    result = dsp::RunChild(GetChildModule(type), child);
  }
  if (IsOn(kFadeOnModuleChange) && !mFadeGain.IsSettled()) {
    float* ramp = mGains.Data() + mStride;
    mFadeGain.ProcessBlock(ramp, context.mNbFrames);
    ScaleOutputs(context, ramp, 0.f);
    if (mFadeGain.IsSettled() && mFadeGain.GetCurrent() == 0.f) {
      // The fade-out is over: the selected type runs from the next block and fades in.
      mActiveType = GetSelectedType();
      mFadeGain.SetTarget(1.f);
    }
  }
  return result;
}

} // namespace Norvane::engine
