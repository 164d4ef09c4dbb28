#include "processor/BypassedModule.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Norvane::Processor {

namespace {
constexpr std::array<std::string_view, 1> kNames = {"BypassUselessParam"};
} // namespace

BypassedModule::BypassedModule() : dsp::UnitModule(std::string(), 3, 2, kNames) {}

bool BypassedModule::Process(dsp::ProcessContext& context) {
  const uint32_t channels = std::min({context.mNbInputs, context.mNbOutputs, 2u});
  for (uint32_t c = 0; c < channels; ++c) {
    const float* in = context.mInputs[c];
    float* out = context.mOutputs[c];
    if (out == nullptr || out == in)
      continue;
    if (in != nullptr)
      std::copy_n(in, context.mNbFrames, out);
    else
      std::fill_n(out, context.mNbFrames, 0.f);
  }
  return true;
}

} // namespace Norvane::Processor
