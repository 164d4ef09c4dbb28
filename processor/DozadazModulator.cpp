#include "processor/DozadazModulator.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::Processor {

namespace {

using dsp::ModuleParam;

constexpr int32_t kLinear = 1;
constexpr int32_t kExponential = 4;
constexpr int32_t kBipolarExponential = 5;

constexpr uint32_t kEqBands = 5;
constexpr float kFadeTime = 0.05f;

// Sampler parameters the stage names after the sample they belong to ("Sample3_LoopStart").
struct SampleStem {
  uint32_t mBase;
  std::string_view mStem;
};
constexpr std::array<SampleStem, 10> kSampleStems = {{
    {DozadazModulator::Sampler::kTrimStart, "TrimStart"},
    {DozadazModulator::Sampler::kTrimStop, "TrimStop"},
    {DozadazModulator::Sampler::kLoopStart, "LoopStart"},
    {DozadazModulator::Sampler::kLoopStop, "LoopStop"},
    {DozadazModulator::Sampler::kGain, "Gain"},
    {DozadazModulator::Sampler::kCrossFade, "CrossFade"},
    {DozadazModulator::Sampler::kTimeStretchOn, "TimeStretchOn"},
    {DozadazModulator::Sampler::kTimeStretchFactor, "TimeStretchFactor"},
    {DozadazModulator::Sampler::kTimeStretchBars, "TimeStretchBars"},
    {DozadazModulator::Sampler::kTimeStretchSync, "TimeStretchSync"},
}};

std::string Numbered(std::string_view prefix, uint32_t number, std::string_view stem) {
  std::string name(prefix);
  name += std::to_string(number);
  name += '_';
  name += stem;
  return name;
}

ModuleParam Switch(std::string name) { return ModuleParam(std::move(name), 2u, 0.f, 1.f); }
ModuleParam Stepped(std::string name, uint32_t count) { return ModuleParam(std::move(name), count, 0.f, 1.f); }

std::vector<ModuleParam> OwnParameters() {
  std::vector<ModuleParam> params;
  params.reserve(DozadazModulator::kOwnParamCount);
  for (uint32_t s = 1; s <= 12; ++s)
    params.emplace_back(Numbered("Sample", s, "Path"));
  for (uint32_t s = 1; s <= 12; ++s)
    params.push_back(Switch(Numbered("Sample", s, "LoopOn")));
  for (uint32_t s = 1; s <= 12; ++s)
    params.push_back(Switch(Numbered("Sample", s, "Loaded")));
  params.emplace_back("Sampler_PlayheadPosition");
  params.push_back(Switch("Legato"));
  params.push_back(Stepped("KeyboardSampleOctave", 9));
  params.push_back(Switch("SamplerPlayMode"));
  params.push_back(Stepped("CycleDirection", 4));
  params.push_back(Switch("StopSampler"));
  params.push_back(Switch("IsPlayingSample"));
  params.push_back(Switch("CycleReset"));
  params.push_back(Stepped("CycleLockedSample", 13));
  params.push_back(Switch("SlotGUITrigger"));
  params.push_back(Stepped("CycleNextSlotFromGUI", 12));
  params.push_back(Stepped("CycleNextPlayingSlot", 12));
  for (uint32_t k = 1; k <= 12; ++k)
    params.push_back(Stepped(Numbered("Slot", k, "Sample"), 12));
  params.push_back(Stepped("SelectedSlot", 12));
  params.push_back(Stepped("CurrentSlot", 12));
  params.push_back(Switch("SelectedSlotIsCurrentSlot"));
  params.push_back(Switch("ExternalInput"));
  params.emplace_back("ExternalInputGain", kLinear, -36.f, 24.f, 1.f);
  params.push_back(Switch("ExternalSignalHasBeenDetectedAtLeastOnce"));
  params.push_back(Switch("ParamEQOn"));
  params.push_back(Switch("CompressorOn"));
  params.push_back(Switch("CompressorAmount"));
  return params;
}

float* Channel(float** list, uint32_t count, uint32_t index) {
  return list != nullptr && index < count ? list[index] : nullptr;
}

void Zero(float* buffer, uint32_t n) {
  if (buffer != nullptr)
    std::fill(buffer, buffer + n, 0.f);
}

// out = ramp x a + (1 - ramp) x b, per channel.
void CrossFade(float* const* out, const float* ramp, float* const* a, float* const* b, uint32_t n) {
  for (uint32_t c = 0; c < 2; ++c) {
    float* o = out[c];
    const float* x = a[c];
    const float* y = b[c];
    for (uint32_t i = 0; i < n; ++i)
      o[i] = ramp[i] * x[i] + (1.f - ramp[i]) * y[i];
  }
}

} // namespace

DozadazModulator::DozadazModulator(std::span<const uint8_t, kKeys> heldKeys)
    : ModuleContainer(
          "Modulator", 2, 3, [] { return Sampler("Sampler"); }, [] { return dsp::ADSR("ADSR"); },
          [] { return engine::VoiceKiller("VoiceKiller"); }, [] { return dsp::PitchTracker("PitchTracker"); },
          [] { return dsp::ParamEq<5>("ParamEq"); }, [] { return dsp::Compressor("Compressor"); },
          [] { return dsp::InputDetector("VoiceInputGate"); }, [] { return dsp::VuMeter("VuMeter"); }),
      mHeldKeys(heldKeys) {
  AddParameters(OwnParameters());
  Own(kKeyboardSampleOctave).SetPlain(3.f);
  Own(kCycleLockedSample).SetNormalized(1.f);
  Own(kExternalInputGain).SetPlain(-36.f);

  const uint32_t compressor = kOffsets[kCompressor];
  for (uint32_t id :
       {dsp::Compressor::kThreshold, dsp::Compressor::kRatio, dsp::Compressor::kAttack, dsp::Compressor::kRelease})
    AddLink(kCompressorAmount, compressor + id);

  ConfigureChildren();
  mChangedSamples.fill(0);
}

DozadazModulator::~DozadazModulator() {
  // The worker may still hold jobs that reference the manager.
  mSamples.Stop();
}

void DozadazModulator::ConfigureChildren() {
  auto configure = [this](uint32_t child, uint32_t local, int32_t kind, float min, float max, float curve,
                          bool reversed = false) {
    ModuleParam* param = FindParam(kOffsets[child] + local);
    param->Configure(kind, min, max, curve, 0.5f, reversed);
  };
  auto plain = [this](uint32_t child, uint32_t local, float value) {
    SetParameterPlain(kOffsets[child] + local, value);
  };
  auto normalized = [this](uint32_t child, uint32_t local, float value) {
    SetParameter(kOffsets[child] + local, value);
  };

  for (uint32_t s = 0; s < kSlots; ++s) {
    configure(kSampler, Sampler::kGain + s, kLinear, -36.f, 24.f, 1.f);
    configure(kSampler, Sampler::kTimeStretchFactor + s, kExponential, 0.125f, 4.f, 2.5f);
    plain(kSampler, Sampler::kCrossFade + s, 0.5f);
  }
  normalized(kSampler, Sampler::kKeyTrack, 0.f);

  configure(kAdsr, dsp::ADSR::kAttack, kExponential, 0.002f, 20.f, 5.f);
  configure(kAdsr, dsp::ADSR::kRelease, kExponential, 0.002f, 20.f, 4.f);
  normalized(kAdsr, dsp::ADSR::kDecay, 0.f);
  normalized(kAdsr, dsp::ADSR::kSustain, 1.f);
  plain(kAdsr, dsp::ADSR::kAttackCurve, 0.f);
  plain(kAdsr, dsp::ADSR::kReleaseCurve, -4.f);
  normalized(kAdsr, dsp::ADSR::kControlRate, 0.f);

  using Eq = dsp::ParamEq<kEqBands>;
  plain(kParamEq, Eq::kStereo, 1.f);
  for (uint32_t b = 0; b < kEqBands; ++b) {
    normalized(kParamEq, Eq::kOn + b, 1.f);
    const bool edge = b == 0 || b == kEqBands - 1;
    plain(kParamEq, Eq::kMode + b, b == 0 ? Eq::kLowShelf : (b == kEqBands - 1 ? Eq::kHighShelf : Eq::kPeak));
    configure(kParamEq, Eq::kGain + b, kLinear, -15.f, 15.f, 1.f);
    if (b == 0)
      configure(kParamEq, Eq::kCutoff + b, kExponential, 50.f, 500.f, 6.f);
    else if (b == kEqBands - 1)
      configure(kParamEq, Eq::kCutoff + b, kExponential, 1000.f, 10000.f, 6.f);
    else
      configure(kParamEq, Eq::kCutoff + b, kExponential, 40.f, 20000.f, 6.f);
    if (edge)
      configure(kParamEq, Eq::kQ + b, kLinear, 0.1f, 2.f, 1.f);
    else
      configure(kParamEq, Eq::kQ + b, kExponential, 0.1f, 15.f, 5.f);
  }

  using C = dsp::Compressor;
  configure(kCompressor, C::kThreshold, kLinear, -40.f, -10.f, 1.f, true);
  configure(kCompressor, C::kRatio, kExponential, 1.f, 100.f, 3.f);
  configure(kCompressor, C::kAttack, kLinear, 0.3f, 15.f, 1.f, true);
  configure(kCompressor, C::kRelease, kLinear, 8.f, 400.f, 1.f);
  configure(kCompressor, C::kOutputGain, kBipolarExponential, -36.f, 36.f, 2.f);
  plain(kCompressor, C::kOutputGain, 0.f);
  configure(kCompressor, C::kInputGain, kLinear, -18.f, 18.f, 1.f);
  plain(kCompressor, C::kInputGain, 0.f);
  configure(kCompressor, C::kKneeWidth, kLinear, 0.f, 50.f, 1.f);
  plain(kCompressor, C::kKneeWidth, 35.f);
  plain(kCompressor, C::kMakeup, 1.f);
  plain(kCompressor, C::kWet, 1.f);

  configure(kInputGate, dsp::InputDetector::kThreshold, kLinear, -70.f, 6.f, 1.f);
  plain(kInputGate, dsp::InputDetector::kHold, 0.05f);

  plain(kPitchTracker, dsp::PitchTracker::kConfidenceThreshold, 0.75f);
}

void DozadazModulator::OnPrepare(float sampleRate, uint32_t blockSize) {
  const size_t stride = (static_cast<size_t>(blockSize) + 3) & ~size_t{3};
  mWork.Resize(9 * stride);
  std::fill(mWork.begin(), mWork.end(), 0.f);
  dsp::BufferAreas areas(mWork.Data(), mWork.Size(), stride);
  mEnvelope = areas.Next();
  mGain = areas.Next();
  mEqRamp = areas.Next();
  mCompRamp = areas.Next();
  mS0 = areas.Next();
  mS1 = areas.Next();
  for (float*& spare : mSpareOutputs)
    spare = areas.Next();

  mInputGain.SetSampleRate(sampleRate, 1);
  mEqFade = dsp::SmootherSRL(kFadeTime, 1.f, 1);
  mEqFade.SetSampleRate(sampleRate, 1);
  mCompFade = dsp::SmootherSRL(kFadeTime, 1.f, 1);
  mCompFade.SetSampleRate(sampleRate, 1);
  mSampleRate = sampleRate;
  mBlockSize = blockSize;
  mChordWindow = static_cast<uint64_t>(sampleRate * 0.03f);
}

void DozadazModulator::OnReset(bool /*markChanged*/) {
  Own(kIsPlayingSample).SetNormalized(0.f);
  Own(kPlayheadPosition).SetNormalized(0.f);
  mInputGain.Jump(std::pow(10.f, OwnPlain(kExternalInputGain) * 0.05f));
  mEqFade.Jump(OwnNormalized(kParamEQOn));
  mCompFade.Jump(OwnNormalized(kCompressorOn));
}

void DozadazModulator::OnClearState() { mSamples.Stop(); }

void DozadazModulator::GetParameterName(uint32_t id, dsp::ParamNameWriter& writer) {
  if (id < Sampler::kParamCount) {
    for (const SampleStem& entry : kSampleStems) {
      if (id >= entry.mBase && id < entry.mBase + kSlots) {
        if (!mName.empty())
          writer.Append(mName).AppendSeparator();
        Sampler& sampler = GetSampler();
        if (!sampler.mName.empty())
          writer.Append(sampler.mName).AppendSeparator();
        writer.Append(std::string_view("Sample"))
            .AppendNumber(id - entry.mBase + 1)
            .AppendSeparator()
            .Append(entry.mStem);
        return;
      }
    }
  }
  ModuleContainerBase::GetParameterName(id, writer);
}

bool DozadazModulator::UpdateParameters(dsp::ProcessContext& /*context*/) {
  if (IsChanged(kSamplerPlayMode) && !mFirstBlock)
    PlaybackReset();
  if (IsChanged(kCycleDirection))
    mPingPongDirection = 0;
  for (uint32_t k = 0; k < kSlots; ++k)
    if (IsChanged(kSlotSample + k))
      RefreshSlotSample(k);
  for (uint32_t s = 0; s < kSlots; ++s)
    if (IsChanged(kLoopOn + s))
      GetSampler().SetParameterPlain(Sampler::kLoopOn + s, OwnPlain(kLoopOn + s));
  if (IsChanged(kExternalInput)) {
    dsp::PitchTracker& tracker = GetChild<kPitchTracker>();
    tracker.OnReset(false);
    tracker.mFirstBlock = true;
  }
  if (IsChanged(kStopSampler) && OwnPlain(kStopSampler) > 0.5f)
    SetOwn(kIsPlayingSample, 0.f);
  if (IsChanged(kCycleReset))
    ComputeNextPlayingSlot(true);
  if (IsChanged(kExternalInputGain))
    mInputGain.SetTarget(std::pow(10.f, OwnPlain(kExternalInputGain) * 0.05f));
  if (IsChanged(kSelectedSlot) || IsChanged(kCurrentSlot))
    SetOwn(kSelectedSlotIsCurrentSlot, OwnPlain(kSelectedSlot) == OwnPlain(kCurrentSlot) ? 1.f : 0.f);
  if (IsChanged(kParamEQOn)) {
    const float on = OwnNormalized(kParamEQOn);
    if (on > 0.5f) {
      dsp::ParamEq<kEqBands>& eq = GetParamEq();
      eq.OnReset(false);
      eq.mFirstBlock = true;
    }
    mEqFade.SetTarget(on);
  }
  if (IsChanged(kCompressorOn)) {
    const float on = OwnNormalized(kCompressorOn);
    if (on > 0.5f)
      GetCompressor().Reset(false);
    mCompFade.SetTarget(on);
  }
  if (IsChanged(kCompressorAmount)) {
    // 0 dB at no compression, -6 dB half way, +1 dB at full.
    static constexpr float kTable[4] = {0.f, -6.f, 1.f, 1.f};
    const float x = 2.f * std::clamp(OwnNormalized(kCompressorAmount), 0.f, 1.f);
    const uint32_t i = static_cast<uint32_t>(x);
    GetCompressor().SetParameterPlain(dsp::Compressor::kOutputGain,
                                      kTable[i] + (kTable[i + 1] - kTable[i]) * (x - static_cast<float>(i)));
  }
  if (IsChanged(kSlotGUITrigger) && OwnNormalized(kSlotGUITrigger) > 0.5f) {
    EditorTrigger();
    SetOwn(kSlotGUITrigger, 0.f);
  }
  return true;
}

float* DozadazModulator::AuxOutput2(const dsp::ProcessContext& context) const {
  return Channel(context.mAuxOutputs, context.mNbAuxOutputs, 2);
}

bool DozadazModulator::Process(dsp::ProcessContext& context) {
  const uint32_t n = context.mNbFrames;
  float* out[3];
  for (uint32_t c = 0; c < 3; ++c) {
    float* given = Channel(context.mOutputs, context.mNbOutputs, c);
    out[c] = given != nullptr ? given : mSpareOutputs[c];
  }
  if (n == 0 || n > mBlockSize || mEnvelope == nullptr) {
    // Not prepared for this block: nothing but silence in what the host gave.
    if (n > 0)
      for (uint32_t c = 0; c < 3; ++c)
        Zero(Channel(context.mOutputs, context.mNbOutputs, c), n);
    return true;
  }

  ServiceSamples();

  float* in[2];
  in[0] = Channel(context.mInputs, context.mNbInputs, 0);
  in[1] = Channel(context.mInputs, context.mNbInputs, 1);
  if (in[1] == nullptr)
    in[1] = in[0];
  const bool external = OwnPlain(kExternalInput) > 0.5f && in[0] != nullptr;

  mInputGain.ProcessBlock(mGain, mBlockSize);

  if (external) {
    ProcessSideChain(context, in, out, n);
  } else if (OwnNormalized(kIsPlayingSample) > 0.5f) {
    ProcessSample(context, out, n);
  } else {
    for (float* channel : out)
      Zero(channel, n);
    Zero(AuxOutput2(context), n);
  }

  for (uint32_t i = 0; i < n; ++i)
    mGain[i] = (out[1][i] + out[0][i]) * 0.5f;
  float* meterInputs[1] = {mGain};
  dsp::ProcessContext meterContext = context.WithChannels(meterInputs, 1, nullptr, 0);
  dsp::RunChild(GetChild<kVuMeter>(), meterContext);

  ProcessEqAndCompressor(context, out, n);

  mSamplesSinceNote += n;
  return true;
}

void DozadazModulator::ProcessSideChain(dsp::ProcessContext& context, float* const* in, float** out, uint32_t n) {
  const float* in0 = in[0];
  const float* in1 = in[1];
  if (!mDetectedOnce)
    for (uint32_t i = 0; i < n; ++i)
      if (in0[i] != 0.f) {
        mDetectedOnce = true;
        break;
      }
  SetOwnPlain(kExternalSignalHasBeenDetectedAtLeastOnce, mDetectedOnce ? 1.f : 0.f);

  float* inputs[2] = {in[0], in[1]};
  dsp::InputDetector& gate = GetChild<kInputGate>();
  dsp::ProcessContext gateContext = context.WithChannels(inputs, 2, nullptr, 0);
  dsp::RunChild(gate, gateContext);

  // The mix and the pitch read the inputs before the outputs are written, so that buffers the
  // host shares between both stay right.
  if (float* aux = AuxOutput2(context))
    for (uint32_t i = 0; i < n; ++i)
      aux[i] = (in1[i] + in0[i]) * 0.5f;

  float* pitchOutputs[1] = {out[2]};
  dsp::ProcessContext pitchContext = context.WithChannels(inputs, 2, pitchOutputs, 1);
  dsp::RunChild(GetChild<kPitchTracker>(), pitchContext);

  if (gate.GetParam(dsp::InputDetector::kOutput).GetPlain() != 0.f) {
    for (uint32_t i = 0; i < n; ++i) {
      const float g = mGain[i];
      const float left = in0[i];
      const float right = in1[i];
      out[0][i] = g * left;
      out[1][i] = g * right;
    }
  } else {
    Zero(out[0], n);
    Zero(out[1], n);
  }
}

void DozadazModulator::ProcessSample(dsp::ProcessContext& context, float** out, uint32_t n) {
  Zero(AuxOutput2(context), n);

  float* none[7] = {};
  dsp::ADSR& adsr = GetEnvelope();
  float* envelopeOutputs[1] = {mEnvelope};
  dsp::ProcessContext adsrContext = context.WithChannels(none, 7, envelopeOutputs, 1);
  dsp::RunChild(adsr, adsrContext);

  // The sampler leaves its outputs alone when it has nothing to play.
  Zero(out[0], n);
  Zero(out[1], n);
  Sampler& sampler = GetSampler();
  float* pair[2] = {out[0], out[1]};
  dsp::ProcessContext samplerContext = context.WithChannels(none, 5, pair, 2);
  dsp::RunChild(sampler, samplerContext);

  float position = 0.f;
  const int32_t current = sampler.GetCurrentSlot();
  if (current >= 0) {
    if (const dsp::SampleData* sample = sampler.GetSlotSample(static_cast<uint32_t>(current));
        sample != nullptr && sample->GetFrameCount() > 0)
      position = static_cast<float>(
          std::clamp(sampler.GetBlockPosition() / static_cast<double>(sample->GetFrameCount()), 0.0, 1.0));
  }
  Own(kPlayheadPosition).SetNormalized(position);

  for (uint32_t c = 0; c < 2; ++c) {
    float* channel = out[c];
    for (uint32_t i = 0; i < n; ++i)
      channel[i] *= mEnvelope[i];
  }

  engine::VoiceKiller& killer = GetVoiceKiller();
  dsp::ProcessContext killerContext = context.WithChannels(pair, 2, pair, 2);
  dsp::RunChild(killer, killerContext);

  // No side-chain pitch while a sample plays: the carrier's pitch-track voices must not hold
  // the pitch of the last side-chain block.
  Zero(out[2], n);

  if (killer.GetParam(engine::VoiceKiller::kState).GetPlain() == 2.f) {
    killer.SetParameterPlain(engine::VoiceKiller::kState, 0.f);
    if (!StartSlot(static_cast<uint32_t>(OwnPlain(kCurrentSlot))))
      StopSample();
  } else if ((adsr.GetParameter(dsp::ADSR::kGateIn) < 0.5f && adsr.GetParameter(dsp::ADSR::kOutState) == 0.f) ||
             sampler.IsEndReached()) {
    SetOwn(kIsPlayingSample, 0.f);
    adsr.OnReset(false);
    adsr.mFirstBlock = true;
    Own(kPlayheadPosition).SetNormalized(0.f);
  }
}

void DozadazModulator::RunEq(dsp::ProcessContext& context, float* const* in, float** out) {
  float* inputs[18] = {in[0], in[1]};
  dsp::ProcessContext eqContext = context.WithChannels(inputs, 18, out, 2);
  dsp::RunChild(GetParamEq(), eqContext);
}

void DozadazModulator::RunCompressor(dsp::ProcessContext& context, float* const* in, float** out) {
  float* inputs[8] = {in[0], in[1]};
  dsp::ProcessContext compContext = context.WithChannels(inputs, 8, out, 2);
  dsp::RunChild(GetCompressor(), compContext);
}

void DozadazModulator::ProcessEqAndCompressor(dsp::ProcessContext& context, float** out, uint32_t n) {
  float* pair[2] = {out[0], out[1]};
  float* scratch[2] = {mS0, mS1};
  const bool eqOn = OwnNormalized(kParamEQOn) > 0.5f;
  const bool eqFading = !mEqFade.IsSettled();
  const bool compOn = OwnNormalized(kCompressorOn) > 0.5f;
  const bool compFading = !mCompFade.IsSettled();
  const bool compActive = compOn || compFading;

  // Where the signal stands after the EQ: in the scratch pair only when a steady EQ feeds the
  // compressor; otherwise in the outputs (a fading EQ leaves its crossfade there, so the
  // compressor and the dry side of its own fade both take the faded result).
  bool inScratch = false;
  if (eqFading) {
    RunEq(context, pair, scratch);
    mEqFade.ProcessBlock(mEqRamp, n);
    CrossFade(pair, mEqRamp, scratch, pair, n);
  } else if (eqOn) {
    if (compActive) {
      RunEq(context, pair, scratch);
      inScratch = true;
    } else {
      RunEq(context, pair, pair);
    }
  }

  if (compFading) {
    mCompFade.ProcessBlock(mCompRamp, n);
    if (inScratch) {
      RunCompressor(context, scratch, pair);
      CrossFade(pair, mCompRamp, pair, scratch, n);
    } else {
      RunCompressor(context, pair, scratch);
      CrossFade(pair, mCompRamp, scratch, pair, n);
    }
  } else if (compOn) {
    RunCompressor(context, inScratch ? scratch : pair, pair);
  } else {
    GetCompressor().GetParam(dsp::Compressor::kOutGainReduction).SetNormalized(0.f);
  }
}

} // namespace Norvane::Processor
