#include "tests/lumicore/vocoder/reference/AnalyzerRectifiers.h"

#include "basictools/math/mapping/PotardMappingUtils.h"
#include "dsp/ParamNameLists.h"

#include <string>

namespace Norvane::Reference {

AnalyzerRectifiers::AnalyzerRectifiers() : AnalyzerRectifiers(std::make_index_sequence<kBands>{}) {}

template <size_t... I>
AnalyzerRectifiers::AnalyzerRectifiers(std::index_sequence<I...>)
    : Base("AnalyzerRectifiers", 18, 32,
           [] { return RectifierFollower(I == 0 ? 1 : 2, "RectifierFollower" + std::to_string(I + 1)); }...) {
  mFollowers = {&GetChild<I>()...};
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
  // A follower recomputes its smoother only when the time differs.
  for (RectifierFollower* follower : mFollowers)
    follower->SetParameterPlain(RectifierFollower::kAttack, mAttack);
  for (RectifierFollower* follower : mFollowers)
    follower->SetParameterPlain(RectifierFollower::kRelease, mRelease);
  return true;
}

bool AnalyzerRectifiers::Process(dsp::ProcessContext& context) {
  auto channel = [](float** list, uint32_t count, uint32_t index) {
    return (list != nullptr && index < count) ? list[index] : nullptr;
  };
  for (uint32_t k = 0; k < kBands; ++k) {
    float* inputs[1] = {channel(context.mInputs, context.mNbInputs, k)};
    float* outputs[2] = {channel(context.mOutputs, context.mNbOutputs, k),
                         channel(context.mOutputs, context.mNbOutputs, kBands + k)};
    dsp::ProcessContext child = context.WithChannels(inputs, 1, outputs, 2);
    dsp::RunChild(*mFollowers[k], child);
    mBlockValues[k] = mFollowers[k]->GetBlockValue();
  }
  return true;
}

} // namespace Norvane::Reference
