#include "processor/ModulationsManager.h"

#include "basictools/math/mapping/PotardMappingUtils.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Norvane::Processor {

namespace {

using MappingTools::PotardMappingUtils::kMappingExp;
using MappingTools::PotardMappingUtils::kMappingLinear;

constexpr uint32_t kMatrixRoutes = dsp::ModulationMatrix::kRoutes;
constexpr uint32_t kLfoLevelSource = 1;

// The level of a destination that lowers a signal by the amount routed to it: 1 - total, then
// moved by the destination's value, held to 0..1.
float LevelRule(float total, float value) { return std::clamp(std::clamp(1.f - total, 0.f, 1.f) + value, 0.f, 1.f); }

uint32_t RoundUp4(uint32_t n) { return n == 0 ? 4u : ((n - 1) & ~3u) + 4u; }

// Raises a child's changed flag without moving its value (the children keep their flags
// private): a write of another value, then the value itself.
void RaiseChangedFlag(dsp::Module& child, uint32_t index) {
  const float value = child.GetParameter(index);
  child.SetParameter(index, value > 0.5f ? 0.f : 1.f);
  child.SetParameter(index, value);
}

} // namespace

ModulationsManager::ModulationsManager()
    : Base(std::string(), 2, 0, [] { return dsp::ModulationMatrix(dsp::kModulationMatrixSetup); },
           [] { return dsp::EnvFollower("EnvFollower"); },
           [] { return LFOCloner([](uint32_t) { return dsp::LFO("LFO"); }); }) {
  AddParameter(dsp::ModuleParam("EnvFollower_Enable"));
  AddParameter(dsp::ModuleParam("LFO_Enable"));
  AddParameter(dsp::ModuleParam("Controls_Enable"));
  dsp::ModuleParam inputGain("EnvFollower_Input Gain", kMappingLinear, -60.f, 30.f, 1.f);
  inputGain.Configure(kMappingLinear, -60.f, 30.f, 1.f, 0.5f, false);
  inputGain.SetNormalized(0.f);
  AddParameter(std::move(inputGain));
  AddParameter(dsp::ModuleParam("LFO_InternalRateSyncedType", 4u, 0.f, 1.f));
  AddParameter(dsp::ModuleParam("LFO_InternalCycleMode"));
  AddParameter(dsp::ModuleParam("LFO_Retrig"));

  GetEnvFollower().SetParameter(dsp::EnvFollower::kStereoInput, 1.f);
  LFOCloner& lfos = GetLfos();
  lfos.SetParameter(dsp::LFO::kControlRate, 1.f);
  lfos.SetParameter(dsp::LFO::kStereo, 0.f);
  ConfigureParameter(kFirstLfoId + dsp::LFO::kRateUnSynced, kMappingExp, 0.001f, 200.f, 6.5f, 0.5f, false);
  GetMatrix().SetReferenceVoice(0);
  mReference = 0;
}

void ModulationsManager::ConfigureParameter(uint32_t id, int32_t kind, float min, float max, float a, float b,
                                            bool reversed) {
  if (id >= kFirstOwnId) {
    const uint32_t own = id - kFirstOwnId;
    if (own >= mParams.size())
      return;
    mParams[own].Configure(kind, min, max, a, b, reversed);
    mChanged[own] = 1;
    mAnyChanged = true;
  } else if (id >= kFirstLfoId) {
    const uint32_t index = id - kFirstLfoId;
    LFOCloner& lfos = GetLfos();
    lfos.FindParam(index)->Configure(kind, min, max, a, b, reversed);
    for (uint32_t v = 0; v < kVoices; ++v) {
      lfos.GetCopy(v).GetParam(index).Configure(kind, min, max, a, b, reversed);
      RaiseChangedFlag(lfos.GetCopy(v), index);
    }
    RaiseChangedFlag(lfos, index);
  } else if (id >= kFirstFollowerId) {
    const uint32_t index = id - kFirstFollowerId;
    GetEnvFollower().GetParam(index).Configure(kind, min, max, a, b, reversed);
    RaiseChangedFlag(GetEnvFollower(), index);
  }
}

void ModulationsManager::OnPrepare(float /*sampleRate*/, uint32_t blockSize) {
  // Two work buffers of our own: the host's auxiliary outputs may be fewer than two.
  const uint32_t length = RoundUp4(blockSize);
  if (mWork.Size() != size_t{2} * length) {
    mWork.Reallocate(size_t{2} * length);
    mWork.Resize(size_t{2} * length);
  }
  std::fill(mWork.begin(), mWork.end(), 0.f);
  mMonoInput = mWork.Data();
  mFollowerOutput = mWork.Data() + length;
  mWorkLength = length;

  dsp::ModulationMatrix& matrix = GetMatrix();
  for (uint32_t v = 0; v < kVoices; ++v) {
    float* lfoOut = matrix.GetVoiceSourceBuffer(v, kLfoLevelSource).data();
    mLfoInputs[3 * v] = matrix.GetVoiceDestinationBuffer(v, 0).data();
    mLfoInputs[3 * v + 1] = matrix.GetVoiceDestinationBuffer(v, kLfoLevelDestination).data();
    mLfoInputs[3 * v + 2] = nullptr;
    mLfoOutputs[2 * v] = lfoOut;
    mLfoOutputs[2 * v + 1] = lfoOut;
  }
  float* globalLfo = matrix.GetSourceBuffer(kLfoLevelSource).data();
  mLfoInputs[3 * kVoices] = matrix.GetDestinationBuffer(0).data();
  mLfoInputs[3 * kVoices + 1] = matrix.GetDestinationBuffer(kLfoLevelDestination).data();
  mLfoInputs[3 * kVoices + 2] = nullptr;
  mLfoOutputs[2 * kVoices] = globalLfo;
  mLfoOutputs[2 * kVoices + 1] = globalLfo;
}

void ModulationsManager::OnReset(bool /*markChanged*/) { mSounding.Clear(); }

void ModulationsManager::ApplyEnable(uint32_t ownIndex) {
  const bool on = IsOwnOn(ownIndex);
  int8_t& applied = mAppliedEnable[ownIndex];
  if (applied >= 0 && (applied != 0) == on)
    return;
  applied = on ? 1 : 0;
  dsp::ModulationMatrix& matrix = GetMatrix();
  const uint32_t firstSource = ownIndex == kEnvFollowerEnable ? 0u : ownIndex == kLfoEnable ? 1u : 3u;
  const uint32_t lastSource = ownIndex == kControlsEnable ? 7u : firstSource;
  for (uint32_t d = 0; d < kDestinations; ++d)
    for (uint32_t s = firstSource; s <= lastSource; ++s)
      matrix.SetRouteActivated(kFirstRouteFlagId + s + kSources * d, on);
}

bool ModulationsManager::UpdateParameters(dsp::ProcessContext& /*context*/) {
  if (!mAnyChanged)
    return true;
  for (uint32_t k : {kEnvFollowerEnable, kLfoEnable, kControlsEnable})
    if (IsChanged(k))
      ApplyEnable(k);

  LFOCloner& lfos = GetLfos();
  if (IsChanged(kLfoInternalRateSyncedType)) {
    const int32_t type = static_cast<int32_t>(mParams[kLfoInternalRateSyncedType].GetPlain());
    // Type 2 (dotted) and 3 (triplet) are the generator's type factors 2 and 1.
    constexpr float kGeneratorType[4] = {0.f, 0.f, 2.f, 1.f};
    lfos.SetParameter(dsp::LFO::kMidiSync, type > 0 ? 1.f : 0.f);
    if (type > 0)
      lfos.SetParameterPlain(dsp::LFO::kRateSyncedType, kGeneratorType[std::min(type, 3)]);
  }
  if (IsChanged(kLfoInternalCycleMode)) {
    const bool freeRunning = IsOwnOn(kLfoInternalCycleMode);
    lfos.SetParameterPlain(dsp::LFO::kMode, freeRunning ? 1.f : 0.f);
    for (uint32_t v = 0; v < kVoices; ++v)
      lfos.GetCopy(v).Restart();
    if (freeRunning)
      lfos.SetParameter(dsp::LFO::kGateIn, 1.f);
  }
  if (IsChanged(kEnvFollowerInputGain))
    mInputGain = std::pow(10.f, mParams[kEnvFollowerInputGain].GetPlain() * 0.05f);
  return true;
}

bool ModulationsManager::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  if (mMonoInput == nullptr || frames > mWorkLength)
    return true;
  const uint32_t groups = frames & ~3u;

  // 1. The modulator's mono level; a missing channel reads as silence, a missing right channel
  // as the left one.
  const float* left = context.mInputs != nullptr && context.mNbInputs > 0 ? context.mInputs[0] : nullptr;
  const float* right = context.mInputs != nullptr && context.mNbInputs > 1 ? context.mInputs[1] : nullptr;
  if (left == nullptr) {
    std::fill_n(mMonoInput, frames, 0.f);
    left = mMonoInput;
    right = mMonoInput;
  } else {
    if (right == nullptr)
      right = left;
    for (uint32_t i = 0; i < groups; ++i)
      mMonoInput[i] = (std::fabs(left[i]) + std::fabs(right[i])) * 0.5f;
  }

  // 2. The envelope follower.
  float* followerIn[3] = {const_cast<float*>(left), const_cast<float*>(right), nullptr};
  float* followerOut[1] = {mFollowerOutput};
  dsp::ProcessContext followerContext = context.WithChannels(followerIn, 3, followerOut, 1);
  dsp::RunChild(GetEnvFollower(), followerContext);

  // 3. Input gain, clip, then the level of destination 29.
  dsp::ModulationMatrix& matrix = GetMatrix();
  const float followerTotal = matrix.GetTotalAmount(kFollowerLevelDestination);
  const float gain = mInputGain;
  if (followerTotal != 0.f) {
    const float level = LevelRule(followerTotal, matrix.GetDestinationBuffer(kFollowerLevelDestination)[0]);
    for (uint32_t i = 0; i < groups; ++i)
      mFollowerOutput[i] = std::clamp(gain * mFollowerOutput[i], 0.f, 1.f) * level;
  } else {
    for (uint32_t i = 0; i < groups; ++i)
      mFollowerOutput[i] = std::clamp(gain * mFollowerOutput[i], 0.f, 1.f);
  }

  // 4. Source 0.
  matrix.GetSourceBuffer(0)[0] = mFollowerOutput[0];

  // 5. The LFOs of the sounding voices, or the reference voice's alone. The buffers they write
  // hold one value: a copy switched to full rate would write a whole block there.
  LFOCloner& lfos = GetLfos();
  if (lfos.GetParameter(dsp::LFO::kControlRate) < 0.5f)
    lfos.SetParameter(dsp::LFO::kControlRate, 1.f);
  uint32_t run[kVoices];
  uint32_t runCount = 0;
  if (mSounding.Empty()) {
    run[runCount++] = static_cast<uint32_t>(mReference);
  } else {
    for (int32_t v : mSounding)
      run[runCount++] = static_cast<uint32_t>(v);
  }
  dsp::ProcessContext lfoContext = context.WithChannels(mLfoInputs, 3 * (kVoices + 1), mLfoOutputs, 2 * (kVoices + 1));
  if (lfos.UpdateParameters(lfoContext)) {
    lfos.ProcessVoices(lfoContext, std::span<const uint32_t>(run, runCount));
    lfos.mFirstBlock = false;
    lfos.SetParametersChanged(false);
  }

  // 6. The LFO level of destination 1.
  const float lfoTotal = matrix.GetTotalAmount(kLfoLevelDestination);
  if (lfoTotal != 0.f) {
    for (uint32_t i = 0; i < runCount; ++i) {
      const uint32_t v = run[i];
      matrix.GetVoiceSourceBuffer(v, kLfoLevelSource)[0] *=
          LevelRule(lfoTotal, matrix.GetVoiceDestinationBuffer(v, kLfoLevelDestination)[0]);
    }
  }

  // 7. The matrix.
  dsp::ProcessContext matrixContext = context.WithChannels(nullptr, 0, nullptr, 0);
  dsp::RunChild(matrix, matrixContext);
  return true;
}

void ModulationsManager::SetReferenceVoice(int32_t voice) {
  if (!IsValidVoice(voice))
    return;
  mReference = voice;
  GetMatrix().SetReferenceVoice(voice);
}

void ModulationsManager::VoiceStarted(int32_t voice) {
  if (!IsValidVoice(voice))
    return;
  mSounding.Remove(voice);
  mSounding.PushBack(voice);
  mHeld.Remove(voice);
  mHeld.PushBack(voice);
  SetReferenceVoice(voice);
  GetMatrix().SetVoiceActive(static_cast<uint32_t>(voice), true);
  if (IsOwnOn(kLfoRetrig) || mParams[kLfoInternalCycleMode].GetNormalized() < 0.5f) {
    dsp::LFO& lfo = GetLfos().GetCopy(static_cast<uint32_t>(voice));
    lfo.SetParameter(dsp::LFO::kGateIn, 1.f);
    lfo.Restart();
  }
}

void ModulationsManager::VoiceEnded(int32_t voice) {
  if (!IsValidVoice(voice))
    return;
  if (mParams[kLfoInternalCycleMode].GetNormalized() < 0.5f)
    GetLfos().GetCopy(static_cast<uint32_t>(voice)).SetParameter(dsp::LFO::kGateIn, 0.f);
  mSounding.Remove(voice);
  GetMatrix().SetVoiceActive(static_cast<uint32_t>(voice), false);
  if (voice == mReference && !mSounding.Empty())
    SetReferenceVoice(mSounding.Back());
}

void ModulationsManager::VoiceReleased(int32_t voice) {
  if (!IsValidVoice(voice))
    return;
  mHeld.Remove(voice);
  if (voice == mReference && !mHeld.Empty())
    SetReferenceVoice(mHeld.Back());
}

} // namespace Norvane::Processor
