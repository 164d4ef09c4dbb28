#include "processor/EngineParameters.h"

#include <string>

namespace Norvane::Processor {

namespace {

using dsp::ModuleParam;

constexpr int32_t kLinear = 1;
constexpr int32_t kExponential = 4;

ModuleParam Identity(const char* name) { return ModuleParam(name); }
ModuleParam Stepped(const char* name, uint32_t count, float start = 0.f) {
  return ModuleParam(name, count, start, 1.f);
}
ModuleParam Mapped(const char* name, int32_t kind, float min, float max, float curve) {
  return ModuleParam(name, kind, min, max, curve);
}

} // namespace

std::vector<ModuleParam> MakeFixedEngineParameters() {
  std::vector<ModuleParam> params;
  params.reserve(EngineParam::kFixedCount);
  // Starts at a full bend down (plain -1) until a host writes it.
  params.push_back(Mapped("VST3_PitchBend", kLinear, -1.f, 1.f, 1.f));
  params.push_back(Identity("VST3_CtrlModWheel"));
  params.push_back(Identity("VST3_CtrlSustainOnOff"));
  params.push_back(Identity("VST3_CtrlAllNotesOff"));
  params.push_back(Identity("VST3_AfterTouch"));
  params.push_back(Stepped("Panic", 2));
  params.push_back(Stepped("PresetLoading", 2));
  params.push_back(Identity("GUI Visible"));
  params.push_back(Mapped("Synth_Master_Volume", kExponential, -60.f, 0.f, -3.f));
  params.push_back(Stepped("MPE_Enabled", 2));
  params.push_back(Mapped("MPE_PitchRange", kLinear, 2.f, 96.f, 1.f));
  params.push_back(Stepped("MPE_SlideMode", 3));
  params.push_back(Identity("MPE_GlobalBrightness"));
  params.push_back(Stepped("MTS_HasMaster", 2));
  params.push_back(Stepped("MTS_Retuning_Mode", 2));
  params.push_back(Identity("VU_LevelLeft"));
  params.push_back(Identity("VU_LevelRight"));
  // Full level until the host says otherwise.
  params[EngineParam::kSynthMasterVolume].SetPlain(0.f);
  return params;
}

std::vector<ModuleParam> MakeChannelEngineParameters() {
  std::vector<ModuleParam> params;
  params.reserve(3 * EngineParam::kChannels);
  for (uint32_t n = 0; n < EngineParam::kChannels; ++n) {
    params.emplace_back("MPE_PitchBend_" + std::to_string(n), kLinear, -1.f, 1.f, 1.f);
    params.back().SetPlain(0.f); // centred: its normalised value reads 0.5
  }
  for (uint32_t n = 0; n < EngineParam::kChannels; ++n)
    params.emplace_back("MPE_Aftertouch_" + std::to_string(n));
  for (uint32_t n = 0; n < EngineParam::kChannels; ++n)
    params.emplace_back("MPE_Brightness_" + std::to_string(n));
  return params;
}

std::vector<ModuleParam> MakeLumicoreEngineParameters() {
  std::vector<ModuleParam> params;
  params.reserve(EngineParam::kLumicoreCount);
  params.push_back(Stepped("OutputSelection", 3));
  params.push_back(Mapped("MasterVolume", kExponential, -60.f, 0.f, -3.f));
  params.push_back(Mapped("Attack", kExponential, 0.002f, 20.f, 5.f));
  params.push_back(Mapped("Release", kExponential, 0.002f, 20.f, 4.f));
  params.push_back(Stepped("PolyphonyMode", 13));
  params.push_back(Stepped("PitchBendRange", 24, 1.f));
  params.push_back(Identity("LFO Feedback"));
  return params;
}

} // namespace Norvane::Processor
