#include "tests/lumicore/vocoder/reference/AnalyzerFilterBank.h"

#include <cmath>

namespace Norvane::Reference {

namespace BandLayout {

float Stagger(float width) { return std::pow(kThirdOctave, 0.4f) * (width * kWidthPerUnit + 1.f); }

float QForStagger(float stagger) { return 1.4f / (stagger - 1.f / stagger); }

} // namespace BandLayout

using namespace BandLayout;

AnalyzerFilterBank::AnalyzerFilterBank()
    : ParallelBiquadBankContainer("AnalyzerFilterBank", 1, 16, [] { return Bank("FilterBank"); }) {
  ApplyLayout();
}

void AnalyzerFilterBank::ApplyLayout() {
  Bank& bank = GetBank();
  auto set = [&bank](uint32_t group, uint32_t channel, uint32_t stage, float value) {
    bank.SetParameterPlain(Bank::ParamIndex(group, channel, stage), value);
  };

  float lo = kBaseFrequency;
  float up = lo * kThirdOctave;
  for (uint32_t stage = 0; stage < 2; ++stage) {
    set(0, 0, stage, static_cast<float>(Bank::kLowPass));
    set(1, 0, stage, std::sqrt(lo * up) * kLowPassOffset);
    set(2, 0, stage, kLowPassQ);
    set(3, 0, stage, kLowPassGain);
  }

  const float d = Stagger(0.f);
  const float q = QForStagger(d);
  for (uint32_t k = 1; k < kBands; ++k) {
    const float m = std::sqrt(up * lo);
    for (uint32_t stage = 0; stage < 2; ++stage) {
      set(0, k, stage, static_cast<float>(Bank::kBandPass));
      set(2, k, stage, q);
      set(3, k, stage, kBandPassGain);
    }
    set(1, k, 0, (1.f / d) * m);
    set(1, k, 1, m * d);
    lo = up;
    up = up * kThirdOctave;
  }
}

bool AnalyzerFilterBank::Process(dsp::ProcessContext& context) {
  // One modulator for every band: the pointer is repeated, nothing is copied.
  float* input = (context.mInputs != nullptr && context.mNbInputs > 0) ? context.mInputs[0] : nullptr;
  float* inputs[kBands];
  for (float*& in : inputs)
    in = input;
  dsp::ProcessContext child = context.WithChannels(inputs, kBands, context.mOutputs, context.mNbOutputs);
  dsp::RunChild(GetBank(), child);
  return true;
}

} // namespace Norvane::Reference
