#include "dsp/Flanger.h"

namespace Norvane::dsp {

namespace {
constexpr int32_t kLinear = 1;
}

Flanger::Flanger() : ModuleContainer<Chorus>("Flanger", 5, 2, [] { return Chorus("Chorus"); }) {
  AddParameter(ModuleParam("MinDelay"));
  AddParameter(ModuleParam("DepthFlanger"));

  Chorus& chorus = GetChorus();
  chorus.GetParam(Chorus::kDelay).Configure(kLinear, 0.f, 30.f, 1.f, 0.5f, false);
  chorus.GetParam(Chorus::kDepth).Configure(kLinear, 0.f, 10.f, 1.f, 0.5f, false);
  chorus.SetStepped(Chorus::kVoices, 8, 1.f, 1.f);
  chorus.GetParam(Chorus::kDryWet).Configure(kLinear, 0.f, 1.f, 1.f, 0.5f, false);
  chorus.GetParam(Chorus::kFeedback).Configure(kLinear, -1.f, 1.f, 1.f, 0.5f, false);
  chorus.SetParametersChanged(true);
  chorus.SetParameter(Chorus::kLPFOn, 1.f);
  chorus.SetParameter(Chorus::kHPFOn, 1.f);
  chorus.SetParameterPlain(Chorus::kVoices, 1.f);
}

void Flanger::DriveChorus() {
  const float minDelay = mParams[kMinDelay].GetPlain();
  const float depth = mParams[kDepthFlanger].GetPlain();
  Chorus& chorus = GetChorus();
  chorus.SetParameterPlain(Chorus::kDepth, depth);
  chorus.SetParameterPlain(Chorus::kDelay, minDelay + depth);
}

void Flanger::OnReset(bool /*markChanged*/) {
  DriveChorus();
  // The chorus was reset before its delay was driven: let the driven delay and depth jump
  // rather than glide in from the values it had.
  GetChorus().Reset(false);
}

bool Flanger::UpdateParameters(ProcessContext& /*context*/) {
  if (IsChanged(kMinDelay) || IsChanged(kDepthFlanger))
    DriveChorus();
  return true;
}

bool Flanger::Process(ProcessContext& context) {
  RunChild(GetChorus(), context);
  return true;
}

} // namespace Norvane::dsp
