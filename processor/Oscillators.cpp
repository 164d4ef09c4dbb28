#include "processor/Oscillators.h"

#include "dsp/ParamNameLists.h"
#include "dsp/SineBlock.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Norvane::Processor {

namespace {

constexpr float kHalfPi = 1.5707963f;
constexpr float kPi = 3.14159265f;
constexpr float kSqrt2 = 1.41421356f;
// The saw filter's angle stays below a quarter turn (pi/2) at any sample rate.
constexpr float kMaxFilterAngle = 0.49f * kPi;

float ClampUnit(float x) { return x > 0.f ? (x < 1.f ? x : 1.f) : 0.f; } // NaN gives 0

float DbToGain(float db) { return std::pow(10.f, db * 0.05f); }

uint32_t RoundUp4(uint64_t n) { return static_cast<uint32_t>((n + 3u) & ~uint64_t{3}); }

float* Channel(float** list, uint32_t count, uint32_t k) { return list != nullptr && k < count ? list[k] : nullptr; }

// The first sample of input k while its marker says a route feeds it, else 0.
float ModulationOffset(const dsp::ProcessContext& context, uint32_t input) {
  const float* channel = dsp::ActiveModulationInput(context, input);
  return channel != nullptr ? channel[0] : 0.f;
}

} // namespace

Oscillators::Oscillators()
    : dsp::ModuleContainer<dsp::ADSR>("Oscillators", kNbInputs, kNbOutputs, [] { return dsp::ADSR("ADSR"); }),
      mDriveCurve(-12.f, 24.f, 4, -6.f) {
  using dsp::ModuleParam;
  const auto& names = dsp::ParamNames::Oscillators;
  auto name = [&](ParamId id) { return std::string(names[id - dsp::ADSR::kParamCount]); };
  AddParameter(ModuleParam{name(kFrequency), 1, kMinFrequency, kMaxFrequency, 0.f});
  AddParameter(ModuleParam{name(kOsc1Waveform), 4u, 0.f, 1.f});
  AddParameter(ModuleParam{name(kOsc2Waveform), 4u, 0.f, 1.f});
  AddParameter(ModuleParam{name(kOsc1Coarse), 121u, -60.f, 1.f});
  AddParameter(ModuleParam{name(kOsc2Coarse), 121u, -60.f, 1.f});
  AddParameter(ModuleParam{name(kOsc2Fine), 1, -1.f, 1.f, 0.f});
  AddParameter(ModuleParam{name(kOsc1Volume), 4, -70.f, 0.f, -3.f});
  AddParameter(ModuleParam{name(kOsc2Volume), 4, -70.f, 0.f, -3.f});
  AddParameter(ModuleParam{name(kOsc2KeyTrack), 2u, 0.f, 1.f});
  AddParameter(ModuleParam{name(kOsc1Shape), 1, 0.f, 0.6f, 0.f});
  AddParameter(ModuleParam{name(kOsc2Shape), 1, 0.f, 0.6f, 0.f});
  AddParameter(ModuleParam{name(kSync), 2u, 0.f, 1.f});
  AddParameter(ModuleParam{name(kFMAmount), 4, 0.f, 1.f, 4.f});

  // An attack-release shape with full sustain until the host says otherwise.
  dsp::ADSR& envelope = GetADSR();
  envelope.FindParam(dsp::ADSR::kAttack)->Configure(4, 0.002f, 20.f, 5.f, 0.5f, false);
  envelope.FindParam(dsp::ADSR::kRelease)->Configure(4, 0.002f, 20.f, 4.f, 0.5f, false);
  envelope.SetParameter(dsp::ADSR::kDecay, 0.f);
  envelope.SetParameter(dsp::ADSR::kSustain, 1.f);
  envelope.SetParameterPlain(dsp::ADSR::kAttackCurve, 0.f);
  envelope.SetParameterPlain(dsp::ADSR::kReleaseCurve, -4.f);
  envelope.SetParameter(dsp::ADSR::kControlRate, 0.f);

  for (Osc& osc : mOsc) {
    osc.phase.SetParameter(dsp::PolyBlepPhaseGenBase<1>::kOn, 1.f);
    osc.phase.FindParam(dsp::PolyBlepPhaseGenBase<1>::kFrequency)
        ->Configure(1, kMinFrequency, kMaxFrequency, 0.f, 0.5f, false);
    osc.square.SetParameter(dsp::PolyBlepSquareBase<1>::kOn, 1.f);
    osc.square.SetParameter(dsp::PolyBlepSquareBase<1>::kAAOn, 1.f);
    osc.square.SetParameter(dsp::PolyBlepSquareBase<1>::kPulseWidth, 0.5f);
    osc.triangle.SetParameter(dsp::PolyBlepTriangleBase<1>::kOn, 1.f);
    osc.triangle.SetParameter(dsp::PolyBlepTriangleBase<1>::kAAOn, 1.f);
    osc.triangle.SetParameter(dsp::PolyBlepTriangleBase<1>::kPulseWidth, 0.5f);
    osc.saw.SetParameter(dsp::PolyBlepSawBase<1>::kOn, 1.f);
    osc.saw.SetParameter(dsp::PolyBlepSawBase<1>::kAAOn, 1.f);
    osc.postFilter.SetParameter(dsp::PolyBlepPostFilter::kOn, 1.f);
    osc.noise.SetParameterPlain(dsp::NoiseGenerator::kNoiseType, static_cast<float>(dsp::NoiseGenerator::kVariable));
  }
}

bool Oscillators::IsFinished() {
  dsp::ADSR& envelope = GetADSR();
  return envelope.GetParameter(dsp::ADSR::kGateIn) < 0.5f && envelope.GetParameter(dsp::ADSR::kOutState) == 0.f;
}

// --- life cycle ------------------------------------------------------------------------------

void Oscillators::OnPrepare(float sampleRate, uint32_t blockSize) {
  mBlockSize = blockSize;
  mSampleRate = sampleRate;
  mInvSampleRate = 1.f / sampleRate;
  for (Osc& osc : mOsc)
    osc.noise.Prepare(sampleRate, blockSize);
  for (Osc& osc : mOsc) {
    osc.phase.Prepare(sampleRate, blockSize);
    osc.square.Prepare(sampleRate, blockSize);
    osc.saw.Prepare(sampleRate, blockSize);
    osc.triangle.Prepare(sampleRate, blockSize);
    osc.postFilter.Prepare(sampleRate, blockSize);
  }

  const uint32_t stride = RoundUp4(blockSize);
  const size_t total = size_t{11} * stride;
  if (mWork.Capacity() != total) {
    mWork.Release(); // a smaller block gives the memory back
    mWork.Resize(total);
  } else {
    mWork.Resize(total);
  }
  dsp::BufferAreas areas(mWork.Data(), mWork.Size(), stride);
  mEnvelope = areas.Next();
  for (float*& data : mPhaseData)
    data = areas.Next();
  mFM = areas.Next();
  mDrive = areas.Next();
  mSignal = areas.Next();
  for (float*& volume : mVolume)
    volume = areas.Next();

  for (Osc& osc : mOsc) {
    osc.volume.SetSampleRate(sampleRate, 1);
    osc.drive.SetSampleRate(sampleRate, 1);
  }
  mMinVolumeGain = DbToGain(mParams[kOsc1Volume - kChildParamCount].GetMin());
}

void Oscillators::OnReset(bool hard) {
  for (Osc& osc : mOsc)
    osc.noise.Reset(hard);
  // Synced oscillators start from the same phase.
  if (mSync)
    mOsc[0].phase.SetParameter(dsp::PolyBlepPhaseGenBase<1>::kPhase0,
                               mOsc[1].phase.GetParameter(dsp::PolyBlepPhaseGenBase<1>::kPhase0));
  for (Osc& osc : mOsc) {
    osc.phase.Reset(hard);
    osc.square.Reset(hard);
    osc.saw.Reset(hard);
    osc.triangle.Reset(hard);
    osc.postFilter.Reset(hard);
    osc.lastCutoff = 0.f;
    osc.s1 = osc.s2 = 0.f;
  }
  if (mEnvelope != nullptr)
    std::fill_n(mEnvelope, mBlockSize, 0.f);
}

// --- parameters ------------------------------------------------------------------------------

float Oscillators::Modulated(const dsp::ProcessContext& context, uint32_t id, uint32_t input) {
  dsp::ModuleParam& param = mParams[id - kChildParamCount];
  const float* channel = dsp::ActiveModulationInput(context, input);
  return channel != nullptr ? param.GetModulated(channel[0]) : param.GetPlain();
}

float Oscillators::DriveGain(float shape) const { return DbToGain(mDriveCurve.NormalizedToValue(ClampUnit(shape))); }

void Oscillators::UpdateSawFilter(Osc& osc, float shape) {
  const float cutoff = 20000.f - 19800.f * shape;
  if (cutoff == osc.lastCutoff)
    return;
  osc.lastCutoff = cutoff;
  const float g = std::tan(std::min(kPi * cutoff * mInvSampleRate, kMaxFilterAngle));
  osc.a1 = 1.f / (1.f + g * (g + kSqrt2));
  osc.a2 = g * osc.a1;
  osc.a3 = g * osc.a2;
}

bool Oscillators::UpdateParameters(dsp::ProcessContext& context) {
  auto own = [this](uint32_t id) -> dsp::ModuleParam& { return mParams[id - kChildParamCount]; };
  auto changed = [this](uint32_t id) { return IsChanged(id - kChildParamCount); };
  const float frequency = own(kFrequency).GetPlain();

  // Coarse tunings move continuously under modulation; the host's steps of 1/120 give whole
  // semitones.
  const float u1 = ClampUnit(own(kOsc1Coarse).GetNormalized() + ModulationOffset(context, kOsc1CoarseInput));
  mOsc[0].frequency = frequency * std::exp2((-60.f + 120.f * u1) / 12.f);
  const float base = own(kOsc2KeyTrack).GetNormalized() >= 0.5f ? frequency : kUntrackedBase;
  const float u2 = ClampUnit(own(kOsc2Coarse).GetNormalized() + ModulationOffset(context, kOsc2CoarseInput));
  const float semitones2 = -60.f + 120.f * u2 + Modulated(context, kOsc2Fine, kOsc2FineInput);
  mOsc[1].frequency = base * std::exp2(semitones2 / 12.f);

  for (uint32_t k = 0; k < 2; ++k) {
    Osc& osc = mOsc[k];
    if (changed(kOsc1Waveform + k))
      osc.waveform = static_cast<int32_t>(own(kOsc1Waveform + k).GetPlain());
    osc.volume.SetTarget(DbToGain(Modulated(context, kOsc1Volume + k, kOsc1VolumeInput + k)));
    const float shape = Modulated(context, kOsc1Shape + k, kOsc1ShapeInput + k);
    osc.square.SetParameter(dsp::PolyBlepSquareBase<1>::kPulseWidth, shape * 0.475f + 0.5f);
    osc.noise.SetParameter(dsp::NoiseGenerator::kNoiseColor, shape);
    if (osc.waveform == kSaw)
      UpdateSawFilter(osc, shape);
    osc.drive.SetTarget(DriveGain(shape));
  }

  if (changed(kSync)) {
    mSync = own(kSync).GetNormalized() > 0.5f;
    const float v = mSync ? 1.f : 0.f;
    mOsc[1].phase.SetParameter(dsp::PolyBlepPhaseGenBase<1>::kHSMaster, v);
    mOsc[0].phase.SetParameter(dsp::PolyBlepPhaseGenBase<1>::kHSSlave, v);
    mOsc[0].square.SetParameter(dsp::PolyBlepSquareBase<1>::kHSSlave, v);
    mOsc[0].saw.SetParameter(dsp::PolyBlepSawBase<1>::kHSSlave, v);
    mOsc[0].triangle.SetParameter(dsp::PolyBlepTriangleBase<1>::kHSSlave, v);
  }

  const float depth = Modulated(context, kFMAmount, kFMAmountInput) * kFMDepthScale;
  mFMDepth.fill(depth);
  const float fm = depth > 0.f ? 1.f : 0.f;
  mOsc[0].phase.SetParameter(dsp::PolyBlepPhaseGenBase<1>::kFMOn, fm);
  mOsc[0].square.SetParameter(dsp::PolyBlepSquareBase<1>::kFMOn, fm);
  mOsc[0].saw.SetParameter(dsp::PolyBlepSawBase<1>::kFMOn, fm);
  mOsc[0].triangle.SetParameter(dsp::PolyBlepTriangleBase<1>::kFMOn, fm);
  return true;
}

// --- processing ------------------------------------------------------------------------------

// A sine shaper: normalised to unit peak below unity drive, folding above it.
void Oscillators::Shape(Osc& osc, uint32_t frames) {
  if (osc.drive.IsSettled()) { // one drive for the whole block: one normalisation
    const float g = osc.drive.GetCurrent();
    const float norm = g < 1.f ? 1.f / std::sin(g * kHalfPi) : 1.f;
    const float scale = g * kHalfPi;
    for (uint32_t i = 0; i < frames; ++i)
      mSignal[i] = scale * mSignal[i];
    dsp::SineBlock(mSignal, mSignal, frames);
    for (uint32_t i = 0; i < frames; ++i)
      mSignal[i] = mSignal[i] * norm;
    return;
  }
  osc.drive.ProcessBlock(mDrive, frames);
  constexpr uint32_t kChunk = 64;
  float shaped[kChunk];
  float quarter[kChunk]; // sin(g pi/2), the normalisation below unity drive
  for (uint32_t start = 0; start < frames; start += kChunk) {
    const uint32_t n = std::min(kChunk, frames - start);
    const float* drive = mDrive + start;
    float* signal = mSignal + start;
    for (uint32_t i = 0; i < n; ++i) {
      shaped[i] = drive[i] * signal[i] * kHalfPi;
      quarter[i] = drive[i] * kHalfPi;
    }
    dsp::SineBlock(shaped, shaped, n);
    dsp::SineBlock(quarter, quarter, n);
    for (uint32_t i = 0; i < n; ++i) {
      const float norm = drive[i] < 1.f ? 1.f / quarter[i] : 1.f;
      signal[i] = shaped[i] * norm;
    }
  }
}

void Oscillators::RenderOscillator(uint32_t index, dsp::ProcessContext& context, float* mix) {
  Osc& osc = mOsc[index];
  const uint32_t frames = context.mNbFrames;
  float* const* pd = mPhaseData.data();

  const float f = osc.frequency;
  const float clamped = f >= kMinFrequency ? std::min(f, kMaxFrequency) : kMinFrequency; // NaN too
  osc.phase.SetParameterPlain(dsp::PolyBlepPhaseGenBase<1>::kFrequency, clamped);
  float* phaseIn[4] = {pd[2], pd[3], pd[4], mFM};
  float* phaseOut[5] = {pd[0], pd[1], pd[2], pd[3], pd[4]};
  dsp::ProcessContext phaseContext = context.WithChannels(phaseIn, 4, phaseOut, 5);
  dsp::RunChild(osc.phase, phaseContext);

  // Oscillator 2 resting at the lowest volume with FM off is neither heard nor read: it matters
  // only through its state. A free-running triangle keeps none, so only the samples that the post
  // filter remembers are rendered (from a vector-aligned start), and the drive still advances.
  if (index == 1 && osc.waveform == kTriangle && !(mFMDepth[0] > 0.f) && frames >= 8 && osc.volume.IsSettled() &&
      osc.volume.GetTarget() == mMinVolumeGain) {
    const uint32_t start = (frames - 8u) & ~3u;
    float* tailIn[6] = {pd[0] + start, pd[1] + start, pd[2] + start, pd[3] + start, pd[4] + start, nullptr};
    float* tailOut[1] = {mSignal + start};
    dsp::ProcessContext tail = context.WithChannels(tailIn, 6, tailOut, 1);
    tail.mNbFrames = frames - start;
    dsp::RunChild(osc.triangle, tail);
    dsp::ProcessContext filterTail = context.WithChannels(tailOut, 1, tailOut, 1);
    filterTail.mNbFrames = frames - start;
    dsp::RunChild(osc.postFilter, filterTail);
    if (!osc.drive.IsSettled())
      osc.drive.ProcessBlock(mDrive, frames);
    return;
  }

  float* shapeIn[6] = {pd[0], pd[1], pd[2], pd[3], pd[4], nullptr};
  float* signalOut[1] = {mSignal};
  switch (osc.waveform) {
  case kTriangle: {
    dsp::ProcessContext shapeContext = context.WithChannels(shapeIn, 6, signalOut, 1);
    dsp::RunChild(osc.triangle, shapeContext);
    break;
  }
  case kSaw: {
    dsp::ProcessContext shapeContext = context.WithChannels(shapeIn, 5, signalOut, 1);
    dsp::RunChild(osc.saw, shapeContext);
    for (uint32_t i = 0; i < frames; ++i)
      mSignal[i] = -mSignal[i];
    break;
  }
  case kSquare: {
    dsp::ProcessContext shapeContext = context.WithChannels(shapeIn, 6, signalOut, 1);
    dsp::RunChild(osc.square, shapeContext);
    break;
  }
  case kNoise: {
    dsp::ProcessContext noiseContext = context.WithChannels(nullptr, 0, signalOut, 1);
    dsp::RunChild(osc.noise, noiseContext);
    break;
  }
  default: // no generator: silence rather than the other oscillator's leftovers
    std::fill_n(mSignal, frames, 0.f);
    break;
  }

  const bool shaped = osc.waveform == kTriangle || osc.waveform == kSaw;
  if (shaped || osc.waveform == kSquare) {
    dsp::ProcessContext filterContext = context.WithChannels(signalOut, 1, signalOut, 1);
    dsp::RunChild(osc.postFilter, filterContext);
  }
  if (osc.waveform == kSaw) {
    float s1 = osc.s1, s2 = osc.s2;
    const float a1 = osc.a1, a2 = osc.a2, a3 = osc.a3;
    for (uint32_t i = 0; i < frames; ++i) {
      const float h = mSignal[i] - s2;
      const float b = a1 * s1 + a2 * h;
      const float l = s2 + a2 * s1 + a3 * h;
      s1 = 2.f * b - s1;
      s2 = 2.f * l - s2;
      mSignal[i] = l;
    }
    osc.s1 = s1;
    osc.s2 = s2;
  }
  if (shaped)
    Shape(osc, frames);
  if (index == 1) {
    const __m128 depth = _mm_load_ps(mFMDepth.data());
    for (uint32_t i = 0; i < frames; i += 4)
      _mm_store_ps(mFM + i, _mm_mul_ps(_mm_load_ps(mSignal + i), depth));
  }

  // An oscillator resting at the lowest volume is inaudible: skip its mix.
  if (osc.volume.IsSettled() && osc.volume.GetTarget() == mMinVolumeGain)
    return;
  if (mix == nullptr)
    return;
  const float* volume = mVolume[index];
  const uint32_t groups = frames & ~3u;
  for (uint32_t i = 0; i < groups; i += 4) {
    const __m128 v =
        _mm_mul_ps(_mm_mul_ps(_mm_load_ps(mSignal + i), _mm_load_ps(volume + i)), _mm_load_ps(mEnvelope + i));
    _mm_storeu_ps(mix + i, _mm_add_ps(_mm_loadu_ps(mix + i), v));
  }
  for (uint32_t i = groups; i < frames; ++i)
    mix[i] += mSignal[i] * volume[i] * mEnvelope[i];
}

bool Oscillators::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  float* left = Channel(context.mOutputs, context.mNbOutputs, 0);
  float* right = Channel(context.mOutputs, context.mNbOutputs, 1);
  if (mEnvelope == nullptr || frames > mBlockSize) { // not prepared for this block
    for (float* out : {left, right})
      if (out != nullptr)
        std::fill_n(out, frames, 0.f);
    return true;
  }

  if (mFirstBlock) {
    for (uint32_t k = 0; k < 2; ++k) {
      mOsc[k].volume.Jump(DbToGain(Modulated(context, kOsc1Volume + k, kOsc1VolumeInput + k)));
      mOsc[k].drive.Jump(DriveGain(Modulated(context, kOsc1Shape + k, kOsc1ShapeInput + k)));
    }
  }

  float* mix = left != nullptr ? left : right;
  if (mix != nullptr)
    std::fill_n(mix, frames, 0.f);

  float* envelopeIn[dsp::ADSR::kNbInputs] = {
      Channel(context.mInputs, context.mNbInputs, kAttackInput),  nullptr, nullptr, nullptr, nullptr,
      Channel(context.mInputs, context.mNbInputs, kReleaseInput), nullptr};
  float* envelopeOut[1] = {mEnvelope};
  dsp::ProcessContext envelopeContext = context.WithChannels(envelopeIn, dsp::ADSR::kNbInputs, envelopeOut, 1);
  dsp::RunChild(GetADSR(), envelopeContext);

  for (uint32_t k = 0; k < 2; ++k)
    mOsc[k].volume.ProcessBlock(mVolume[k], frames);

  // Oscillator 2 first: oscillator 1 reads its wraps (sync) and its signal (FM).
  RenderOscillator(1, context, mix);
  RenderOscillator(0, context, mix);
  if (mix != nullptr && right != nullptr && right != mix)
    std::copy_n(mix, frames, right);
  return true;
}

} // namespace Norvane::Processor
