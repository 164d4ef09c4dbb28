#include "processor/FXVariant.h"

#include "basictools/math/mapping/PotardMappingUtils.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Norvane::Processor {

namespace {

using MappingTools::PotardMappingUtils::kMappingBipolarExp;
using MappingTools::PotardMappingUtils::kMappingExp;
using MappingTools::PotardMappingUtils::kMappingLinear;
using MappingTools::PotardMappingUtils::kMappingReverse;

struct Retuning {
  uint32_t mId;
  uint32_t mKind;
  float mMin;
  float mMax;
  float mCurve;
};

// Ranges and curves of the effect parameters as a slot presents them.
constexpr Retuning kRetunings[] = {
    {1, kMappingExp, 0.f, 0.2f, 3.f},          // reverb core "Predelay" (s)
    {4, kMappingLinear, 0.f, 0.925f, 1.f},     // reverb core "Decay"
    {11, kMappingLinear, 0.1f, 1.5f, 1.f},     // reverb core "E_Size"
    {14, kMappingExp, 100.f, 20000.f, 6.f},    // reverb "LPBandWith"
    {15, kMappingExp, 30.f, 10000.f, 6.f},     // reverb "HPBandWith"
    {16, kMappingBipolarExp, 0.f, 1.f, -3.f},  // reverb "Wet"
    {19, kMappingExp, 2.f, 2000.f, 3.f},       // delay "DelayTimeMs"
    {22, kMappingExp, 20.f, 10000.f, 6.f},     // delay "HPFreq"
    {23, kMappingExp, 250.f, 20000.f, 6.f},    // delay "LPFreq"
    {24, kMappingLinear, 0.f, 0.2f, 1.f},      // delay "StereoWidth"
    {33, kMappingLinear, 0.6f, 20.f, 1.f},     // chorus "Delay" (ms)
    {34, kMappingLinear, 0.f, 10.f, 1.f},      // chorus "Depth" (ms)
    {35, kMappingExp, 0.1f, 5.f, 1.f},         // chorus "Freq"
    {36, kMappingLinear, 0.f, 0.9f, 1.f},      // chorus "Feedback"
    {44, kMappingLinear, 20.f, 20000.f, 1.f},  // chorus "LPFfc"
    {51, kMappingExp, 0.005f, 10.f, 3.f},      // flanger's chorus "Freq"
    {52, kMappingExp, 0.f, 0.99f, -1.f},       // flanger's chorus "Feedback"
    {60, kMappingExp, 1000.f, 20000.f, 4.f},   // flanger's chorus "LPFfc"
    {61, kMappingExp, 30.f, 800.f, 4.f},       // flanger's chorus "HPFfc"
    {64, kMappingLinear, 0.001f, 10.f, 1.f},   // flanger "MinDelay"
    {65, kMappingLinear, 0.f, 10.f, 1.f},      // flanger "DepthFlanger"
    {68, kMappingExp, 0.05f, 10.f, 6.f},       // phaser LFO "RateUnSynced"
    {92, kMappingExp, 30.f, 15000.f, 6.f},     // phaser "Freq"
    {94, kMappingLinear, 0.f, 0.99f, 1.f},     // phaser "Feedback"
    {95, kMappingExp, 0.f, 1.f, 2.6f},         // phaser "LFOAmount"
    {96, kMappingLinear, 0.f, 180.f, 1.f},     // phaser "Stereo"
    {108, kMappingLinear, -18.f, 18.f, 1.f},   // compressor "InputGain"
    {109, kMappingBipolarExp, -36.f, 36.f, 2.f}, // compressor "OutputGain"
    {110, kMappingExp, 0.01f, 1000.f, 10.f},   // compressor "Attack"
    {111, kMappingExp, 1.f, 2000.f, 3.f},      // compressor "Release"
    {112, kMappingLinear, -80.f, 0.f, 1.f},    // compressor "Threshold"
    {113, kMappingExp, 1.f, 100.f, 9.f},       // compressor "Ratio"
    {129, kMappingReverse, 1.5f, 16.f, 1.f},   // bit crusher "Bitdepth"
    {130, kMappingExp, 1.f, 80.f, 3.f},        // bit crusher "Downsample"
    {158, kMappingExp, 20.f, 20000.f, 6.f},    // filter "Freq" (and the inner filter's)
    {159, kMappingExp, 0.5f, 15.f, 5.f},       // filter "Q" (and the inner filter's)
    {161, kMappingExp, 20.f, 2000.f, 6.f},     // filter "CombFreq" (and the inner filter's)
    {175, kMappingLinear, -15.f, 15.f, 1.f},   // equaliser "Gain1" .. "Gain5"
    {176, kMappingLinear, -15.f, 15.f, 1.f},
    {177, kMappingLinear, -15.f, 15.f, 1.f},
    {178, kMappingLinear, -15.f, 15.f, 1.f},
    {179, kMappingLinear, -15.f, 15.f, 1.f},
    {180, kMappingExp, 50.f, 500.f, 6.f},      // equaliser "Cutoff1"
    {181, kMappingExp, 40.f, 20000.f, 6.f},    // "Cutoff2" .. "Cutoff4"
    {182, kMappingExp, 40.f, 20000.f, 6.f},
    {183, kMappingExp, 40.f, 20000.f, 6.f},
    {184, kMappingExp, 1000.f, 10000.f, 6.f},  // "Cutoff5"
    {185, kMappingLinear, 0.1f, 2.f, 1.f},     // "Q1"
    {186, kMappingExp, 0.1f, 15.f, 5.f},       // "Q2" .. "Q4"
    {187, kMappingExp, 0.1f, 15.f, 5.f},
    {188, kMappingExp, 0.1f, 15.f, 5.f},
    {189, kMappingLinear, 0.1f, 2.f, 1.f},     // "Q5"
    {192, kMappingExp, 0.1f, 20.f, 6.f},       // stereo pan LFO "RateUnSynced"
};

struct Stepping {
  uint32_t mId;
  uint32_t mCount;
  float mStart;
  float mStep;
};

constexpr Stepping kSteppings[] = {
    {39, 3, 1.f, 1.f},    // chorus "Voices": 1 to 3
    {160, 3, 12.f, 12.f}, // filter "Slope": 12, 24, 36 dB per octave
};

struct ExplicitValue {
  uint32_t mId;
  float mValue;
  bool mPlain;
};

constexpr ExplicitValue kExplicitValues[] = {
    {8, 0.45f, true},     // reverb core "E_Excursion"
    {31, 15.f, true},     // delay "VibratoMaxAmount" (ms)
    {39, 1.f, true},      // chorus "Voices"
    {44, 10000.f, true},  // chorus "LPFfc"
    {46, 1.f, false},     // chorus "LPFOn"
    {47, 0.f, false},     // chorus "HPFOn"
    {62, 1.f, false},     // flanger's chorus "LPFOn"
    {63, 1.f, false},     // flanger's chorus "HPFOn"
    {103, 16.f, true},    // overdrive "InGainCompensated"
    {143, 36.f, true},    // bit crusher "InGainCompensated"
    {162, 1.f, false},    // equaliser "Stereo"
    {165, 1.f, false},    // "On1" .. "On5"
    {166, 1.f, false},
    {167, 1.f, false},
    {168, 1.f, false},
    {169, 1.f, false},
    {170, 3.f, true},     // "Mode1": low shelf
    {171, 4.f, true},     // "Mode2" .. "Mode4": peaks
    {172, 4.f, true},
    {173, 4.f, true},
    {174, 5.f, true},     // "Mode5": high shelf
};

// The phaser's synced rates (whole notes per cycle, longest first).
constexpr std::array<float, 8> kPhaserSyncedRates = {4.f, 2.f, 1.f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};

// Rebuilds the parameter behind `id` of `module`; a container's own parameter passes the same
// change on to the ids it is linked to.
void RetuneParam(dsp::Module& module, uint32_t id, const Retuning& retuning) {
  if (auto* container = dynamic_cast<dsp::ModuleContainerBase*>(&module)) {
    const uint32_t childIds = container->GetChildParameterCount();
    if (id >= childIds) {
      const uint32_t own = id - childIds;
      if (own >= container->GetOwnParameterCount())
        return;
      dsp::ModuleParam& param = container->GetParam(own);
      param.Configure(static_cast<int32_t>(retuning.mKind), retuning.mMin, retuning.mMax, retuning.mCurve, 0.5f, false);
      // Normalised 0 decides the plain value, so a reversed range starts at its top.
      param.SetNormalized(0.f);
      for (uint32_t link : container->GetLinks(own))
        RetuneParam(*container, link, retuning);
      return;
    }
    for (uint32_t k = 0; k < container->GetChildCount(); ++k) {
      if (id < container->GetChildOffset(k + 1)) {
        RetuneParam(container->GetChildModule(k), id - container->GetChildOffset(k), retuning);
        return;
      }
    }
    return;
  }
  if (dsp::ModuleParam* param = module.FindParam(id)) {
    param->Configure(static_cast<int32_t>(retuning.mKind), retuning.mMin, retuning.mMax, retuning.mCurve, 0.5f, false);
    param->SetNormalized(0.f);
  }
}

} // namespace

FXVariant::FXVariant(std::string name)
    : FXVariantBase(
          std::move(name), [] { return BypassedModule(); }, [] { return dsp::Reverb("Dattorro"); },
          [] { return dsp::Delay("Delay"); }, [] { return dsp::Chorus("Chorus"); }, [] { return dsp::Flanger(); },
          [] { return dsp::Phaser(); }, [] { return dsp::TubeScreamer808(); },
          [] { return dsp::Compressor("Compressor"); }, [] { return BitCrusherSlot(std::string("BitCrusher")); },
          [] { return dsp::MultiModeFilterPresetChromaluneFX("MultiModeFilter"); },
          [] { return dsp::ParamEq<5>("ParamEq"); }, [] { return StereoPanSlot(); }) {
  AddParameter(dsp::ModuleParam("Dry_Wet"));
  AddParameter(dsp::ModuleParam("StereoPan_LFOSimple_RateType", 4u, 0.f, 1.f));
  SetParameter(kCopyOnBypassId, 1.f);
  for (uint32_t id : kDryWetLinks)
    AddLink(kDryWet, id);
  Retune();
  // The wet amounts start where "Dry_Wet" reads (the chorus's own default is half wet).
  SetParameter(kDryWetId, GetParameter(kDryWetId));
}

void FXVariant::Retune() {
  for (const Retuning& retuning : kRetunings)
    RetuneParam(*this, retuning.mId, retuning);
  for (const Stepping& stepping : kSteppings)
    SetStepped(stepping.mId, stepping.mCount, stepping.mStart, stepping.mStep);
  GetChild<kPhaser>().GetLFO().SetSyncedRates(kPhaserSyncedRates);
  for (const ExplicitValue& value : kExplicitValues) {
    if (value.mPlain)
      SetParameterPlain(value.mId, value.mValue);
    else
      SetParameter(value.mId, value.mValue);
  }
}

bool FXVariant::SetParameter(uint32_t index, float normalized) {
  if (index == kStereoPanRateTypeId && std::isfinite(normalized)) {
    // 0 free running; 1, 2, 3 synced straight, triplet, dotted.
    const int32_t k = std::clamp(static_cast<int32_t>(std::clamp(normalized, -1.f, 2.f) * 3.f), 0, 3);
    SetParameterPlain(kStereoPanMidiSyncId, k != 0 ? 1.f : 0.f);
    SetParameterPlain(kStereoPanRateSyncedTypeId, k != 0 ? static_cast<float>(k - 1) : 0.f);
  }
  return FXVariantBase::SetParameter(index, normalized);
}

bool FXVariant::UpdateParameters(dsp::ProcessContext& context) {
  FXVariantBase::UpdateParameters(context);
  // A bypassed compressor must not leave its meter standing.
  if (IsChanged(kBypass) && GetParameter(kBypassId) > 0.5f)
    SetParameterPlain(kCompressorGainReductionId, 0.f);
  return true;
}

} // namespace Norvane::Processor
