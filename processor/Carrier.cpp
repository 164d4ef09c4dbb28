#include "processor/Carrier.h"

#include "basictools/math/mapping/PotardMappingUtils.h"
#include "engine/TuningClient.h"
#include "processor/ModulationsManager.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string>

namespace Norvane::Processor {

namespace {

using MappingTools::PotardMappingUtils::kMappingExp;
using MappingTools::PotardMappingUtils::kMappingLinear;

constexpr float kMinFrequency = 20.f;
constexpr float kMaxFrequency = 20000.f;
constexpr float kMinSmoothingTime = 1e-12f;
constexpr uint32_t kVoiceEnvelopeSource = 2;
constexpr uint32_t kVelocitySource = 3;
constexpr uint32_t kKeySource = 4;

// Equal temperament at A4 = 440 Hz, notes 0 to 127.
const std::array<float, 128> kNoteFrequencies = [] {
  std::array<float, 128> table{};
  for (int n = 0; n < 128; ++n)
    table[static_cast<size_t>(n)] = static_cast<float>(440.0 * std::exp2((n - 69) / 12.0));
  return table;
}();

uint32_t RoundUp4(uint32_t n) { return n == 0 ? 4u : ((n - 1) & ~3u) + 4u; }

float Semitones(float semitones) { return std::exp2(semitones * (1.f / 12.f)); }

} // namespace

Carrier::Carrier(ModulationsManager& modulations, engine::KeyboardVoiceManager& voiceManager, const float* pitchOffsets)
    : Base("Carrier", 1, 2, [] { return OscillatorsCloner(); },
           [] { return VoiceKillerCloner([](uint32_t) { return engine::VoiceKiller("VoiceKiller"); }); },
           [] { return engine::KeyboardGlider("Glider"); }, [] { return dsp::Chorus("Ensemble"); }),
      mModulations(modulations), mVoiceManager(voiceManager), mPitchOffsets(pitchOffsets) {
  AddParameter(dsp::ModuleParam("PitchTrack", 2u, 0.f, 1.f));
  dsp::ModuleParam hold("PitchTrackHoldNoteDuration", kMappingExp, 0.f, 2.f, 4.f);
  hold.SetPlain(1.f);
  AddParameter(std::move(hold));
  AddParameter(dsp::ModuleParam("PitchTrackQuantize", 2u, 0.f, 1.f));
  dsp::ModuleParam glideTime("GlideTime", kMappingExp, 0.f, 10.f, 4.f);
  glideTime.SetPlain(0.f);
  AddParameter(std::move(glideTime));
  dsp::ModuleParam masterTune("MasterTune", kMappingLinear, 400.f, 480.f, 1.f);
  masterTune.SetPlain(400.f);
  AddParameter(std::move(masterTune));
  AddParameter(dsp::ModuleParam("EnsembleAmount"));
  AddLink(kEnsembleAmount, kFirstEnsembleId + dsp::Chorus::kDryWet);

  engine::KeyboardGlider& glider = GetGlider();
  glider.GetParam(engine::KeyboardGlider::kTime).Configure(kMappingExp, 0.f, 10.f, 4.f, 0.5f, false);
  glider.SetParameter(engine::KeyboardGlider::kOn, 1.f);

  dsp::Chorus& ensemble = GetEnsemble();
  struct Setting {
    uint32_t mIndex;
    float mMin;
    float mMax;
    float mPlain;
  };
  const Setting settings[] = {{dsp::Chorus::kDelay, 0.6f, 20.f, 6.42f},
                              {dsp::Chorus::kDepth, 0.f, 10.f, 2.72f},
                              {dsp::Chorus::kFreq, 0.1f, 5.f, 0.678f},
                              {dsp::Chorus::kFeedback, 0.f, 0.9f, 0.194f}};
  for (const Setting& s : settings) {
    ensemble.GetParam(s.mIndex).Configure(kMappingLinear, s.mMin, s.mMax, 1.f, 0.5f, false);
    ensemble.SetParameterPlain(s.mIndex, s.mPlain);
  }
  ensemble.SetParameterPlain(dsp::Chorus::kStereoMode, 1.f);
  ensemble.SetParameterPlain(dsp::Chorus::kVoices, 3.f);
  ensemble.SetParameterPlain(dsp::Chorus::kLFOShape, 0.f);
}

void Carrier::OnPrepare(float sampleRate, uint32_t blockSize) {
  mSampleRate = sampleRate;
  const uint32_t length = RoundUp4(blockSize);
  const size_t total = size_t{2} * kVoices * length;
  if (mVoiceBuffers.Size() != total) {
    mVoiceBuffers.Reallocate(total);
    mVoiceBuffers.Resize(total);
  }
  std::fill(mVoiceBuffers.begin(), mVoiceBuffers.end(), 0.f);
  mBufferLength = length;
  for (uint32_t v = 0; v < kVoices; ++v) {
    mLeft[v] = mVoiceBuffers.Data() + size_t{2} * v * length;
    mRight[v] = mLeft[v] + length;
    mVoiceOutputs[2 * v] = mLeft[v];
    mVoiceOutputs[2 * v + 1] = mRight[v];
    mKillerChannels[2 * v] = mLeft[v];
    mKillerChannels[2 * v + 1] = mRight[v];
    for (uint32_t k = 0; k < 10; ++k)
      mVoiceInputs[10 * v + k] = mModulations.GetVoiceDestinationBuffer(v, kVoiceInputDestinations[k]).data();
  }
  // The pitch smoother steps once per block, so a step stands for a block of samples.
  mPitchSmoother.SetSampleRate(sampleRate, std::max(blockSize, 1u));
}

void Carrier::OnReset(bool /*markChanged*/) {
  mPitchSmoother.Jump(1.f);
  mVoicesRunning = false;
}

bool Carrier::UpdateParameters(dsp::ProcessContext& /*context*/) {
  if (!mAnyChanged)
    return true;
  if (IsChanged(kPitchTrack)) {
    // Every pitch-track voice ends at once.
    mHoldTimer = DBL_MAX;
    UpdatePitchTrack(0.f, 0);
    while (!mPitchTrackVoices.Empty())
      EndPitchTrackVoice(mPitchTrackVoices.Size() - 1);
    mHoldTimer = 0.f;
    for (uint32_t v = kFirstPitchTrackVoice; v < kVoices; ++v)
      SetKillerState(v, 0.f);
  }
  if (IsChanged(kGlideTime)) {
    const float time = mParams[kGlideTime].GetPlain();
    GetGlider().SetParameterPlain(engine::KeyboardGlider::kTime, time);
    mPitchSmoother.mTime = time > kMinSmoothingTime ? time : kMinSmoothingTime;
    mPitchSmoother.UpdateCoefficients();
  }
  if (IsChanged(kMasterTune)) {
    mMasterTuneFactor = mParams[kMasterTune].GetPlain() / 440.f; // exactly 1 at 440 Hz
    for (uint32_t v : mVoiceManager.GetActiveVoices())
      SetVoicePitch(v, mPitchOffsets[v]);
  }
  if (IsChanged(kEnsembleAmount) && mParams[kEnsembleAmount].GetNormalized() == 0.f) {
    GetEnsemble().OnReset(false);
    GetEnsemble().mFirstBlock = true;
  }
  return true;
}

void Carrier::SetFrequency(uint32_t voice, float hertz) {
  GetVoice(voice).SetParameterPlain(kFrequencyId, std::clamp(hertz, kMinFrequency, kMaxFrequency));
}

void Carrier::SetVoicePitch(uint32_t voice, float offset) {
  if (voice >= kKeyboardVoices)
    return;
  engine::KeyboardGlider& glider = GetGlider();
  float pitch = glider.GetVoicePitch(voice);
  if (!std::isfinite(pitch))
    pitch = glider.GetVoiceNote(voice);
  const float note = std::clamp(std::trunc(pitch), 0.f, 127.f);
  if (!std::isfinite(offset))
    offset = 0.f;
  float hertz = Semitones(pitch - note + offset) * kNoteFrequencies[static_cast<size_t>(note)] * mMasterTuneFactor;
  if (!std::isfinite(hertz))
    hertz = kNoteFrequencies[static_cast<size_t>(note)] * mMasterTuneFactor;
  SetFrequency(voice, hertz);
}

void Carrier::ClearVoiceSource(uint32_t voice, uint32_t source) {
  std::span<float> buffer = mModulations.GetVoiceSourceBuffer(voice, source);
  if (!buffer.empty())
    buffer[0] = 0.f;
  mModulations.SetSourceChanged(source);
}

void Carrier::StartPitchTrackVoice(uint32_t voice, float hertz) {
  SetFrequency(voice, hertz);
  GetVoice(voice).Reset(false);
  SetGate(voice, true);
  SetKillerState(voice, 0.f);
  mModulations.VoiceStarted(static_cast<int32_t>(voice));
  mPitchTrackVoices.PushBack(voice);
}

void Carrier::EndPitchTrackVoice(uint32_t i) {
  const uint32_t voice = mPitchTrackVoices[i];
  mModulations.VoiceEnded(static_cast<int32_t>(voice));
  SetKillerState(voice, 0.f);
  ClearVoiceSource(voice, kVoiceEnvelopeSource);
  mPitchTrackVoices.EraseAt(i);
}

void Carrier::UpdatePitchTrack(float pitch, uint32_t frames) {
  // 1. Smoothing (the test is written so that a NaN fails it).
  bool valid = pitch >= kMinFrequency && pitch <= kMaxFrequency;
  if (valid) {
    if (IsGateOn(kFirstPitchTrackVoice))
      mPitchSmoother.SetTarget(pitch);
    else
      mPitchSmoother.Jump(pitch);
  }
  const float smoothed = mPitchSmoother.Next();
  float frequency = smoothed * Semitones(mPitchBend);

  // 2. Quantize to the nearest note of the master-tuned scale.
  if (valid && IsOwnOn(kPitchTrackQuantize)) {
    const float note = std::round(12.f * std::log2(frequency / (440.f * mMasterTuneFactor)) + 69.f);
    if (note >= 0.f && note <= 126.f)
      frequency = kNoteFrequencies[static_cast<size_t>(note)] * mMasterTuneFactor;
    else
      valid = false;
  }
  if (valid && !std::isfinite(frequency))
    valid = false;

  if (valid) {
    frequency = std::clamp(frequency, kMinFrequency, kMaxFrequency);
    // A pitch holds the voices; the hold time counts from the last pitch.
    mHoldTimer = 0.f;

    // 3. Starting voices.
    if (mPitchTrackVoices.Empty() && !mChordOn) {
      StartPitchTrackVoice(kFirstPitchTrackVoice, frequency);
    } else if (mChordOn && mPitchTrackVoices.Size() != mChordKeys.Size()) {
      for (uint8_t interval : mChordKeys) {
        const uint32_t voice = kFirstPitchTrackVoice + interval;
        if (!mPitchTrackVoices.Contains(voice))
          StartPitchTrackVoice(voice, Semitones(interval) * frequency);
      }
    }

    // 4-5. Listed voices: keep, restart after a kill, or end.
    for (uint32_t i = 0; i < mPitchTrackVoices.Size();) {
      const uint32_t voice = mPitchTrackVoices[i];
      const uint32_t interval = voice - kFirstPitchTrackVoice;
      const float hertz = Semitones(static_cast<float>(interval)) * frequency;
      const bool wanted = interval == 0 || (mChordOn && IsChordKey(interval));
      if (wanted) {
        engine::VoiceKiller& killer = GetKiller(voice);
        const int32_t state = killer.GetState();
        if (state == engine::VoiceKiller::kSilent) {
          SetFrequency(voice, hertz);
          GetVoice(voice).Reset(false);
          SetGate(voice, true);
          SetKillerState(voice, 0.f);
          ++i;
          continue;
        }
        if (!IsGateOn(voice)) {
          // Kill once; a repeated request would restart the fade and never let it end.
          if (state == engine::VoiceKiller::kPass)
            SetKillerState(voice, 1.f);
          ++i;
          continue;
        }
      }
      if (!IsGateOn(voice) && IsEnvelopeIdle(voice)) {
        EndPitchTrackVoice(i);
        continue;
      }
      SetFrequency(voice, hertz);
      ++i;
    }
    return;
  }

  // 6. No pitch: hold, then release, then end what has fallen silent.
  if (mPitchTrackVoices.Empty())
    return;
  if (mHoldTimer >= mParams[kPitchTrackHoldNoteDuration].GetPlain()) {
    for (uint32_t voice : mPitchTrackVoices)
      SetGate(voice, false);
  } else {
    mHoldTimer += static_cast<double>(frames) / mSampleRate;
  }
  for (uint32_t i = 0; i < mPitchTrackVoices.Size();) {
    const uint32_t voice = mPitchTrackVoices[i];
    if (!IsGateOn(voice) && IsEnvelopeIdle(voice))
      EndPitchTrackVoice(i);
    else
      ++i;
  }
}

bool Carrier::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  float* outLeft = context.mOutputs != nullptr && context.mNbOutputs > 0 ? context.mOutputs[0] : nullptr;
  float* outRight = context.mOutputs != nullptr && context.mNbOutputs > 1 ? context.mOutputs[1] : nullptr;
  if (mBufferLength == 0 || frames > mBufferLength || outLeft == nullptr) {
    if (outLeft != nullptr)
      std::fill_n(outLeft, frames, 0.f);
    if (outRight != nullptr)
      std::fill_n(outRight, frames, 0.f);
    mVoicesRunning = false;
    return true;
  }

  // 1. Microtuning of held notes.
  engine::KeyboardGlider& glider = GetGlider();
  if (mTuning != nullptr && glider.IsContinuousTuning()) {
    // A moved target glides over "Time" like a new note: without "Speed" the glide's distance is
    // the move itself (the distance left from the note's start would be 0 for a note that
    // started without a glide, and the held note would never move).
    const bool speedMode = glider.GetParam(engine::KeyboardGlider::kSpeed).GetPlain() > 0.5f;
    for (uint32_t v = 0; v < kKeyboardVoices; ++v) {
      const uint8_t note = glider.GetVoiceNote(v);
      const double retuning = mTuning->GetRetuning(note, glider.GetVoiceChannel(v));
      const float target = std::clamp(static_cast<float>(note + retuning), 0.f, 127.f);
      dsp::SmootherSRL& smoother = glider.GetSmoother(v);
      if (target == smoother.GetTarget())
        continue;
      smoother.SetTarget(target);
      if (!speedMode) {
        smoother.mRange = std::fabs(target - smoother.GetCurrent());
        smoother.UpdateCoefficients();
      }
    }
  }

  // 2-3. The glider (no channels: its time is not modulated here), then the keyboard pitches.
  dsp::ProcessContext gliderContext = context.WithChannels(nullptr, 0, nullptr, 0);
  dsp::RunChild(glider, gliderContext);
  for (uint32_t v : mVoiceManager.GetActiveVoices())
    SetVoicePitch(v, mPitchOffsets[v]);

  // 4. Pitch tracking.
  if (mParams[kPitchTrack].GetPlain() > 0.5f && context.mInputs != nullptr && context.mNbInputs > 0 &&
      context.mInputs[0] != nullptr)
    UpdatePitchTrack(context.mInputs[0][0], frames);

  // 5. The run list.
  mRunList.Clear();
  for (uint32_t v : mVoiceManager.GetActiveVoices())
    if (v < kKeyboardVoices)
      mRunList.PushBack(v);
  for (uint32_t v : mPitchTrackVoices)
    mRunList.PushBack(v);
  mVoicesRunning = !mRunList.Empty();

  // 6. The listed voices, and their envelopes into matrix source 2.
  OscillatorsCloner& voices = GetVoices();
  dsp::ProcessContext voiceContext = context.WithChannels(mVoiceInputs, kVoices * 10, mVoiceOutputs, kVoices * 2);
  if (voices.UpdateParameters(voiceContext)) {
    voices.ProcessVoices(voiceContext, mRunList.View());
    voices.mFirstBlock = false;
    voices.SetParametersChanged(false);
  }
  for (uint32_t v : mRunList) {
    std::span<float> source = mModulations.GetVoiceSourceBuffer(v, kVoiceEnvelopeSource);
    if (!source.empty())
      source[0] = GetVoice(v).GetEnvelope()[0];
  }
  if (mVoicesRunning)
    mModulations.SetSourceChanged(kVoiceEnvelopeSource);

  // 7. The voice killers, in place.
  VoiceKillerCloner& killers = GetKillers();
  dsp::ProcessContext killerContext =
      context.WithChannels(mKillerChannels, kVoices * 2, mKillerChannels, kVoices * 2);
  if (killers.UpdateParameters(killerContext)) {
    killers.ProcessVoices(killerContext, mRunList.View());
    killers.mFirstBlock = false;
    killers.SetParametersChanged(false);
  }

  // 8. The mix.
  const uint32_t groups = frames & ~3u;
  std::fill_n(outLeft, frames, 0.f);
  if (outRight != nullptr)
    std::fill_n(outRight, frames, 0.f);
  for (uint32_t v : mRunList) {
    const float* left = mLeft[v];
    const float* right = mRight[v];
    for (uint32_t i = 0; i < groups; ++i)
      outLeft[i] += 0.5f * left[i];
    if (outRight != nullptr)
      for (uint32_t i = 0; i < groups; ++i)
        outRight[i] += 0.5f * right[i];
  }

  // 9. The ensemble, in place, unless its amount is 0 and unmodulated.
  mEnsembleRan = mModulations.IsDestinationModulated(kEnsembleDestination) ||
                 mParams[kEnsembleAmount].GetNormalized() != 0.f;
  if (mEnsembleRan) {
    float* ensembleIn[5] = {outLeft, outRight, mModulations.GetDestinationBuffer(kEnsembleDestination).data(), nullptr,
                            nullptr};
    float* ensembleOut[2] = {outLeft, outRight};
    dsp::ProcessContext ensembleContext = context.WithChannels(ensembleIn, 5, ensembleOut, 2);
    dsp::RunChild(GetEnsemble(), ensembleContext);
  }
  return true;
}

void Carrier::OnParameterChanged(uint32_t index, float normalized) {
  const bool on = normalized > 0.5f;
  if (index == 0) {
    const bool wasOn = mChordOn;
    mChordOn = on;
    if (wasOn && !on)
      for (uint32_t voice : mPitchTrackVoices)
        if (voice != kFirstPitchTrackVoice)
          SetGate(voice, false);
    return;
  }
  if (index < 2 || index > 2 + kMaxInterval)
    return;
  const auto interval = static_cast<uint8_t>(index - 2);
  if (on) {
    if (!mChordKeys.Contains(interval))
      mChordKeys.PushBack(interval);
  } else {
    mChordKeys.Remove(interval);
    SetGate(kFirstPitchTrackVoice + interval, false);
  }
}

bool Carrier::IsVoiceFinished(uint32_t voice) {
  if (voice >= kVoices)
    return true;
  const int32_t state = GetKiller(voice).GetState();
  if (state == engine::VoiceKiller::kFading)
    return false;
  const bool killed =
      state == engine::VoiceKiller::kSilent && voice < kKeyboardVoices && mVoiceManager.GetVoice(voice).mKilled;
  if (!killed && (IsGateOn(voice) || !IsEnvelopeIdle(voice)))
    return false;

  ClearVoiceSource(voice, kVelocitySource);
  ClearVoiceSource(voice, kKeySource);
  GetVoice(voice).Reset(false);
  engine::VoiceKiller& killer = GetKiller(voice);
  killer.OnReset(false);
  killer.mFirstBlock = true;
  ClearVoiceSource(voice, kVoiceEnvelopeSource);
  mModulations.VoiceEnded(static_cast<int32_t>(voice));
  return true;
}

} // namespace Norvane::Processor
