#include "processor/AnalyzerRectifiers.h"

#include "basictools/math/mapping/PotardMappingUtils.h"
#include "dsp/ParamNameLists.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace Norvane::Processor {

AnalyzerRectifiers::AnalyzerRectifiers() : AnalyzerRectifiers(std::make_index_sequence<kBands>{}) {}

template <size_t... I>
AnalyzerRectifiers::AnalyzerRectifiers(std::index_sequence<I...>)
    : Base("AnalyzerRectifiers", 18, 32,
           [] { return RectifierFollower(I == 0 ? 1 : 2, "RectifierFollower" + std::to_string(I + 1)); }...) {
  mFollowers = {&GetChild<I>()...};
  for (uint32_t k = 0; k < kBands; ++k)
    mLoadedSerials[k] = mFollowers[k]->GetCoefficientSerial() - 1; // loaded on the first block
  for (std::string_view name : dsp::ParamNames::AnalyzerRectifiers)
    AddParameter(dsp::ModuleParam{std::string(name)});
  GetParam(kAttack).Configure(MappingTools::PotardMappingUtils::kMappingExp, 0.001f, 1.f, 7.f, 0.5f, false);
  GetParam(kRelease).Configure(MappingTools::PotardMappingUtils::kMappingExp, 0.01f, 30.f, 7.f, 0.5f, false);
  SetParametersChanged(true);
}

void AnalyzerRectifiers::OnReset(bool /*markChanged*/) { mBlockValues.fill(0.f); }

bool AnalyzerRectifiers::UpdateParameters(dsp::ProcessContext& context) {
  const float* attackModulation = dsp::ActiveModulationInput(context, kAttackModulationInput);
  const float* releaseModulation = dsp::ActiveModulationInput(context, kReleaseModulationInput);
  mAttack = attackModulation != nullptr ? GetParam(kAttack).GetModulated(attackModulation[0])
                                        : GetParam(kAttack).GetPlain();
  mRelease = releaseModulation != nullptr ? GetParam(kRelease).GetModulated(releaseModulation[0])
                                          : GetParam(kRelease).GetPlain();
  // A follower recomputes its smoother only when the time differs. A follower holds the time
  // last handed to it unless its own parameter was set since (which marks it changed), so the
  // hand-over is skipped when neither happened.
  const bool attackChanged = !(mAttack == mAppliedAttack);
  const bool releaseChanged = !(mRelease == mAppliedRelease);
  for (RectifierFollower* follower : mFollowers)
    if (attackChanged || follower->IsChanged(RectifierFollower::kAttack))
      follower->SetParameterPlain(RectifierFollower::kAttack, mAttack);
  for (RectifierFollower* follower : mFollowers)
    if (releaseChanged || follower->IsChanged(RectifierFollower::kRelease))
      follower->SetParameterPlain(RectifierFollower::kRelease, mRelease);
  mAppliedAttack = mAttack;
  mAppliedRelease = mRelease;
  return true;
}

bool AnalyzerRectifiers::SideBySide(const RectifierLaneChannels& channels, uint32_t frames) {
  // The outputs usually stay where they are while the inputs may move: when the outputs are
  // those already found clear of each other and every input lies outside them, that is enough.
  const std::less<const float*> before;
  if (frames == mCheckedFrames && mCheckedOutputsApart &&
      std::memcmp(channels.envelopes, mCheckedChannels.envelopes, sizeof(channels.envelopes)) == 0 &&
      std::memcmp(channels.levels, mCheckedChannels.levels, sizeof(channels.levels)) == 0) {
    bool inputsApart = true;
    for (uint32_t k = 0; k < kBands && inputsApart; ++k) {
      const float* in = channels.inputs[k];
      inputsApart = in == nullptr || !before(in, mOutputsEnd) || !before(mOutputsBegin, in + frames);
    }
    if (inputsApart)
      return true;
  }
  mCheckedChannels = channels;
  mCheckedFrames = frames;

  struct Range {
    const float* begin;
    const float* end;
    uint32_t band;
    bool output;
  };
  std::array<Range, 3 * kBands> ranges;
  uint32_t count = 0;
  mOutputsBegin = mOutputsEnd = nullptr;
  for (uint32_t k = 0; k < kBands; ++k) {
    const float* buffers[3] = {channels.inputs[k], channels.envelopes[k], channels.levels[k]};
    for (uint32_t b = 0; b < 3; ++b) {
      if (buffers[b] == nullptr)
        continue;
      ranges[count++] = {buffers[b], buffers[b] + frames, k, b > 0};
      if (b > 0) {
        if (mOutputsBegin == nullptr || before(buffers[b], mOutputsBegin))
          mOutputsBegin = buffers[b];
        if (mOutputsEnd == nullptr || before(mOutputsEnd, buffers[b] + frames))
          mOutputsEnd = buffers[b] + frames;
      }
    }
  }
  // Sorted by start, each range meets only the ranges after it that start before it ends.
  std::sort(ranges.begin(), ranges.begin() + count,
            [&before](const Range& a, const Range& b) { return before(a.begin, b.begin); });
  bool outputsApart = true, sideBySide = true;
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t j = i + 1; j < count && before(ranges[j].begin, ranges[i].end); ++j) {
      const Range& a = ranges[i];
      const Range& b = ranges[j];
      // Within a band the follower reads a sample before it writes it, so the same buffer is
      // fine; a shifted one, or another band's, is not.
      if ((a.output || b.output) && (a.band != b.band || a.begin != b.begin)) {
        sideBySide = false;
        if (a.output && b.output)
          outputsApart = false;
      }
    }
  }
  mCheckedOutputsApart = outputsApart;
  return sideBySide;
}

bool AnalyzerRectifiers::Process(dsp::ProcessContext& context) {
  auto channel = [](float** list, uint32_t count, uint32_t index) {
    return (list != nullptr && index < count) ? list[index] : nullptr;
  };
  RectifierLaneChannels channels;
  for (uint32_t k = 0; k < kBands; ++k) {
    channels.inputs[k] = channel(context.mInputs, context.mNbInputs, k);
    channels.envelopes[k] = channel(context.mOutputs, context.mNbOutputs, k);
    channels.levels[k] = channel(context.mOutputs, context.mNbOutputs, kBands + k);
  }
  const uint32_t frames = context.mNbFrames;

  // Every follower takes its update first (the followers always accept and take one input and
  // two outputs); then all sixteen run as one.
  bool updated = true;
  for (uint32_t k = 0; k < kBands; ++k) {
    float* inputs[1] = {const_cast<float*>(channels.inputs[k])};
    float* outputs[2] = {channels.envelopes[k], channels.levels[k]};
    dsp::ProcessContext child = context.WithChannels(inputs, 1, outputs, 2);
    updated = mFollowers[k]->UpdateParameters(child) && updated;
  }

  if (!updated || !SideBySide(channels, frames)) {
    // One band after the other, each follower on its own.
    for (uint32_t k = 0; k < kBands; ++k) {
      float* inputs[1] = {const_cast<float*>(channels.inputs[k])};
      float* outputs[2] = {channels.envelopes[k], channels.levels[k]};
      dsp::ProcessContext child = context.WithChannels(inputs, 1, outputs, 2);
      dsp::RunChild(*mFollowers[k], child);
      mBlockValues[k] = mFollowers[k]->GetBlockValue();
    }
    return true;
  }

  for (uint32_t k = 0; k < kBands; ++k) {
    const RectifierFollower& follower = *mFollowers[k];
    if (follower.GetCoefficientSerial() != mLoadedSerials[k]) {
      follower.LoadCoefficients(mLanes, k);
      mLoadedSerials[k] = follower.GetCoefficientSerial();
    }
    follower.LoadState(mLanes, k);
  }
  RunRectifierLanes(mLanes, channels, frames, GetVectorPath());
  for (uint32_t k = 0; k < kBands; ++k) {
    RectifierFollower& follower = *mFollowers[k];
    follower.StoreState(mLanes, k, frames > 0 ? channels.envelopes[k] : nullptr);
    follower.mFirstBlock = false;
    follower.SetParametersChanged(false);
    mBlockValues[k] = follower.GetBlockValue();
  }
  return true;
}

} // namespace Norvane::Processor
