#include "dsp/IGenerator.h"

#include "basictools/CException.h"
#include "dsp/LoadTimeTables.h"
#include "dsp/ParamNameLists.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Norvane::dsp {

namespace {

constexpr float kDegreesToCycles = 0.0027777778f; // 1/360
constexpr double kJustBelowOne = 0.999999;
constexpr float kMiddleCInverse = 0.003822256f; // 1 / 261.6256 Hz

// x - floor(x) in 0 .. 1; a result rounded up to 1 wraps to 0.
inline double Frac(double x) {
  const double f = x - std::floor(x);
  return f < 1.0 ? f : 0.0;
}

inline float FracF(float x) {
  const float f = x - std::floor(x);
  return f < 1.f ? f : 0.f;
}

// 0 .. kPhaseBound; not a number gives 0.
inline float ClampPhase(double phase) {
  const auto p = static_cast<float>(phase);
  return p > 0.f ? (p < kPhaseBound ? p : kPhaseBound) : 0.f;
}

// Cycles warped inside every pair: the first cycle of a pair takes 2 x ratio of the pair's
// time, the second the rest.
inline double Swing(double cycles, double ratio) {
  const double u = Frac(cycles * 0.5) * 2.0;
  const double twoRatio = 2.0 * ratio;
  return cycles - u + (u < twoRatio ? u / twoRatio : (u - twoRatio) / (2.0 - twoRatio) + 1.0);
}

// Time stretch of the current cycle under swing: the even cycle of a pair is longer.
inline double SwingDivisor(double cycle, double ratio) {
  const bool even = std::fmod(std::fabs(cycle), 2.0) < 1.0;
  return even ? 2.0 * ratio : 2.0 * (1.0 - ratio);
}

void BuildAllRates(std::span<const float> source, std::vector<float>& allRates) {
  allRates.clear();
  allRates.reserve(source.size() * 3);
  for (float r : source) {
    allRates.push_back(r * 1.5f);
    allRates.push_back(r);
    allRates.push_back(r * 2.f * 0.33333334f);
  }
  std::sort(allRates.begin(), allRates.end());
}

void CheckRateTable(std::span<const float> lengths, bool allowEmpty) {
  if (lengths.empty() && !allowEmpty)
    NV_THROW("Generator sync rates: the note-length table is empty");
  for (float length : lengths) {
    if (!(std::isfinite(length) && length > 0.f))
      NV_THROW("Generator sync rates: note lengths must be positive");
  }
}

} // namespace

IGenerator::IGenerator(std::string name, uint32_t nbInputs, uint32_t nbOutputs, uint32_t paramCapacity)
    : UnitModule(std::move(name), nbInputs, nbOutputs, std::max<uint32_t>(paramCapacity, kGeneratorParamCount)),
      mNoteLengths(kSyncedRates.begin(), kSyncedRates.end()) {
  BuildAllRates(mNoteLengths, mAllRates);
  const auto& names = ParamNames::Generator;
  const auto count = [](const std::vector<float>& table) { return static_cast<uint32_t>(table.size()); };
  AddParameter(ModuleParam(std::string(names[kMode]), 3u, 0.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kMidiSync])));
  AddParameter(ModuleParam(std::string(names[kRateUnSynced])));
  AddParameter(ModuleParam(std::string(names[kRateSynced]), count(mNoteLengths), 0.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kAllRateSynced]), count(mAllRates), 0.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kRateSyncedType]), 3u, 0.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kPhaseInit]), 1, 0.f, 360.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kKbTracking])));
  AddParameter(ModuleParam(std::string(names[kKbTrackingAmount])));
  AddParameter(ModuleParam(std::string(names[kKbTrackingFreq]), 1, 1.f, 40000.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kGateIn])));
  AddParameter(ModuleParam(std::string(names[kControlRate])));
  AddParameter(ModuleParam(std::string(names[kSppHardFollow])));
  AddParameter(ModuleParam(std::string(names[kSwing]), 1, 50.f, 75.f, 1.f));
  mParams[kControlRate].SetNormalized(0.f);
  mParams[kKbTracking].SetNormalized(0.f);
  mParams[kSwing].SetNormalized(0.f);
}

void IGenerator::SetSyncedRates(std::span<const float> noteLengths, std::span<const float> allRatesSource) {
  CheckRateTable(noteLengths, false);
  CheckRateTable(allRatesSource, true);
  mNoteLengths.assign(noteLengths.begin(), noteLengths.end());
  BuildAllRates(allRatesSource.empty() ? noteLengths : allRatesSource, mAllRates);
  SetStepped(kRateSynced, static_cast<uint32_t>(mNoteLengths.size()), 0.f, 1.f);
  SetStepped(kAllRateSynced, static_cast<uint32_t>(mAllRates.size()), 0.f, 1.f);
}

void IGenerator::OnPrepare(float sampleRate, uint32_t blockSize) {
  mMaxBlockSize = blockSize;
  mSampleRate = sampleRate;
  mInvMinuteSamples = 1.0 / (60.0 * static_cast<double>(sampleRate));
  mBeatsPerSample = static_cast<double>(mTempo) * mInvMinuteSamples;
  // Four arrays, each rounded up to whole vectors.
  mWorkStride = (static_cast<size_t>(std::max<uint32_t>(blockSize, 1)) + 3) & ~size_t{3};
  mWork.Release();
  mWork.Resize(4 * mWorkStride);
}

void IGenerator::OnReset(bool /*markChanged*/) {
  mWasPlaying = false;
  Restart();
}

void IGenerator::Restart() {
  if (!mWork.Empty()) {
    std::fill_n(Phases(), mWorkStride, 0.f);
    std::fill_n(Cycles(), mWorkStride, 0.f);
  }
  mCycleCounter = -1.f;
  mBeatAccumulator = 0.0;
  mSyncOffset = 0.0;
  mResyncPending = true;
}

float IGenerator::SyncedRate(float index) const {
  const std::vector<float>& table = RateTable();
  if (table.empty())
    return mTypeFactor;
  const float last = static_cast<float>(table.size() - 1);
  const float clamped = index > 0.f ? (index < last ? index : last) : 0.f;
  return table[static_cast<size_t>(clamped)] * mTypeFactor;
}

void IGenerator::UpdateRate() {
  mCurrentRate = mSynced ? SyncedRate(mParams[mRateParamIndex].GetPlain()) : mParams[kRateUnSynced].GetPlain();
}

void IGenerator::ComputeRate(ProcessContext& context) {
  float* rate = Rates();
  const uint32_t frames = context.mNbFrames;
  const uint32_t rateParam = mSynced ? mRateParamIndex : static_cast<uint32_t>(kRateUnSynced);
  if (mRateModulation != kRateModNone) {
    if (const float* input = ActiveModulationInput(context, mRateModInput)) {
      if (mRateModulation == kRateModPerBlock) {
        float value = mParams[rateParam].GetModulated(input[0]);
        if (mSynced)
          value = SyncedRate(value);
        FillConstant(rate, frames, &value);
      } else {
        mParams[rateParam].FillModulated(context, mRateModInput, rate);
        if (mSynced) {
          for (uint32_t i = 0; i < frames; ++i)
            rate[i] = SyncedRate(rate[i]);
        }
      }
      return;
    }
  }
  FillConstant(rate, frames, &mCurrentRate);
}

bool IGenerator::UpdateParameters(ProcessContext& context) {
  const float tempo = context.mTempo;
  if (tempo != mTempo && std::isfinite(tempo) && tempo >= 0.f) {
    mTempo = tempo;
    mBeatsPerSample = static_cast<double>(tempo) * mInvMinuteSamples;
  }
  if (!mAnyChanged)
    return true;

  if (IsChanged(kMode)) {
    const float plain = mParams[kMode].GetPlain();
    const int32_t mode = plain >= 2.f ? 2 : (plain >= 1.f ? 1 : 0);
    // A cycle finished under another mode must not hold the new one-cycle run.
    if (mode != mMode)
      mCycleFinished = false;
    mMode = mode;
    if (mMode == 2)
      mSyncOffset = 0.0;
  }
  if (IsChanged(kMidiSync)) {
    mSynced = mParams[kMidiSync].GetNormalized() >= 0.5f;
    Restart();
  }
  if (IsChanged(kMidiSync) || IsChanged(kRateSyncedType)) {
    if (mSynced) {
      const float type = mParams[kRateSyncedType].GetPlain();
      mTypeFactor = kTypeFactors[type >= 2.f ? 2 : (type >= 1.f ? 1 : 0)];
    } else {
      mTypeFactor = 1.f;
    }
  }
  if (IsChanged(kMidiSync) || IsChanged(kRateUnSynced) || IsChanged(kRateSynced) || IsChanged(kAllRateSynced) ||
      IsChanged(kRateSyncedType))
    UpdateRate();
  if (IsChanged(kPhaseInit)) {
    const float init = mParams[kPhaseInit].GetPlain() * kDegreesToCycles;
    const float shift = 1.f + init - mPhaseInitCycles;
    mFreePhase = FracF(static_cast<float>(mFreePhase) + shift);
    mSyncedPhase = FracF(static_cast<float>(mSyncedPhase) + shift);
    mPhaseInitCycles = init;
    mPhaseInit = init;
    mOneMinusPhaseInit = 1.0 - static_cast<double>(init);
  }
  if (IsChanged(kGateIn) && mParams[kGateIn].GetPlain() > 0.5f && mMode != 2) {
    mCycleFinished = false;
    Restart();
  }
  if (IsChanged(kControlRate))
    mControlRate = mParams[kControlRate].GetPlain() >= 0.5f;
  if (IsChanged(kSppHardFollow))
    mHardFollow = mParams[kSppHardFollow].GetPlain() >= 0.5f;
  if (IsChanged(kSwing)) {
    mSwingOn = mParams[kSwing].GetNormalized() > 0.f;
    mSwingRatio = std::clamp(mParams[kSwing].GetPlain() * 0.01f, 0.5f, 0.75f);
  }
  return true;
}

bool IGenerator::Process(ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  if (frames == 0)
    return true;
  if (mWork.Empty() || frames > mMaxBlockSize) {
    for (uint32_t ch = 0; ch < context.mNbOutputs && context.mOutputs != nullptr; ++ch) {
      if (context.mOutputs[ch] != nullptr)
        std::fill_n(context.mOutputs[ch], frames, 0.f);
    }
    return false;
  }

  float* rate = Rates();
  float* phase = Phases();
  float* trigger = Triggers();
  float* cycle = Cycles();

  // 1. Values this block: one at control rate, standing for the whole block.
  std::fill_n(trigger, frames, 0.f);
  const uint32_t count = mControlRate ? 1 : frames;
  const double step = static_cast<double>(frames) / count;
  const double bps = mBeatsPerSample;

  // 2. Transport.
  const bool playing = context.mIsPlaying != 0;
  const bool transportChanged = playing != mWasPlaying;
  if (transportChanged) {
    mWasPlaying = playing;
    if (playing && mMode == 2)
      Restart();
  }

  // 3.
  ComputeRate(context);

  // 4. Song position; a backwards jump (a loop, a relocation) moves the beat bookkeeping back.
  const float position = std::isfinite(context.mPosition) ? context.mPosition : mLastPosition;
  if (position != mLastPosition) {
    if (position < mLastPosition && !(transportChanged && playing)) {
      const double jump = bps * frames + mLastPosition - position;
      if (!(mMode == 2 && !playing))
        mBeatAccumulator -= jump;
      if (mMode != 2)
        mSyncOffset -= jump;
    }
    mLastPosition = std::max(position, 0.f);
  }

  // 5. Transport start outside song lock: continue the count from where it ran while stopped.
  if (transportChanged && mMode != 2 && playing) {
    mSyncOffset += mLastPosition - (bps * step + mBeatAccumulator);
    mBeatAccumulator = mLastPosition - bps * step;
  }

  // 6.
  double beat = playing ? static_cast<double>(mLastPosition) : mBeatAccumulator + step * bps;

  // 7. Keyboard tracking.
  double keyFactor = 1.0;
  if (mParams[kKbTracking].GetNormalized() > 0.5f) {
    float amount = mParams[kKbTrackingAmount].GetPlain();
    if (mRateModulation == kRateModPerBlock) {
      if (const float* input = ActiveModulationInput(context, mRateModInput))
        amount = mParams[kKbTrackingAmount].GetModulated(input[0]);
    }
    const float frequency = mParams[kKbTrackingFreq].GetPlain();
    if (frequency > 0.f) {
      double exponent = std::log2(static_cast<double>(frequency * kMiddleCInverse)) * amount * 0.01;
      if (mSynced)
        exponent = std::round(exponent);
      const double factor = std::exp2(exponent);
      if (std::isfinite(factor))
        keyFactor = factor;
    }
  }
  const double k = keyFactor;

  // 8. Resynchronisation after a restart.
  if (mResyncPending) {
    mPreviousRate = rate[0];
    const double swingWeight = mSwingOn ? 0.5 / mSwingRatio : 1.0;
    const bool holding = mMode == 0 && mCycleFinished;
    if (!mSynced) {
      if (!(mMode == 2 && playing && !transportChanged)) {
        if (holding) {
          mFreePhase = Frac(mPhaseInit + kJustBelowOne);
        } else {
          mFreePhase = mPhaseInit - rate[0] / mSampleRate * step * k * swingWeight;
          mCycleStartPending = true;
        }
      }
    } else {
      const double cyclesPerBeat = 0.25 / rate[0];
      if (mMode == 2 && playing) {
        mSyncOffset = 0.0;
        mBeatAccumulator = beat - step * bps * k;
        mSyncedPhase = Frac(cyclesPerBeat * k * beat + mPhaseInit) - bps * k * swingWeight * step * cyclesPerBeat;
      } else {
        mSyncOffset = mHardFollow && playing ? 0.0 : beat;
        mBeatAccumulator = beat - step * bps * k;
        if (holding) {
          mSyncedPhase = Frac(mPhaseInit + kJustBelowOne);
        } else {
          mSyncedPhase = mPhaseInit - bps * k * swingWeight * step * cyclesPerBeat;
          mCycleStartPending = mMode == 0;
        }
      }
    }
    mResyncPending = false;
  }

  // 9. The values.
  const double swingRatio = mSwingRatio;
  for (uint32_t i = 0; i < count; ++i) {
    double newPhase;
    if (mMode == 0 && mCycleFinished) {
      newPhase = mSynced ? mSyncedPhase : mFreePhase;
      cycle[i] = 0.f;
    } else if (mSynced && mMode == 0) {
      const double increment = (0.25 / rate[i]) * k * step * bps;
      const double x = mSyncedPhase - mPhaseInit + 1.0;
      if (mCycleStartPending || std::trunc(x) != std::trunc(x + increment)) {
        trigger[i] = 1.f;
        mCycleCounter += 1.f;
        if (mCycleCounter > 0.f)
          mCycleFinished = true;
      }
      cycle[i] = mCycleCounter;
      if (mCycleFinished) {
        mSyncedPhase = Frac(mPhaseInit + kJustBelowOne);
        trigger[i] = 0.f;
        cycle[i] = 0.f;
      } else {
        mSyncedPhase = mCycleStartPending ? Frac(mPhaseInit) : Frac(mSyncedPhase + increment);
      }
      newPhase = mSyncedPhase;
    } else if (mSynced) {
      const double cyclesPerBeat = (0.25 / rate[i]) * k;
      double now = (beat - mSyncOffset) * cyclesPerBeat;
      double before = (mBeatAccumulator - mSyncOffset) * cyclesPerBeat;
      if (mSwingOn) {
        now = Swing(now, swingRatio);
        before = Swing(before, swingRatio);
      }
      const double cycleNow = std::floor(now);
      cycle[i] = static_cast<float>(cycleNow);
      if (cycleNow != std::floor(before)) {
        trigger[i] = 1.f;
        mSyncedPhase = Frac(mPhaseInit + now);
        if (cycleNow > 0.0)
          mCycleFinished = true;
      } else if (mHardFollow && mMode == 2) {
        mSyncedPhase = Frac(mPhaseInit + now);
      } else {
        const double divisor = mSwingOn ? SwingDivisor(cycleNow, swingRatio) : 1.0;
        mSyncedPhase = Frac(mSyncedPhase + cyclesPerBeat * step * bps / divisor);
      }
      newPhase = mSyncedPhase;
    } else {
      double increment = static_cast<double>(mPreviousRate) / mSampleRate * step * k;
      if (mSwingOn)
        increment /= SwingDivisor(mCycleCounter, swingRatio);
      const double x = mOneMinusPhaseInit + mFreePhase;
      if (mCycleStartPending || std::trunc(x) != std::trunc(x + increment)) {
        trigger[i] = 1.f;
        mCycleCounter += 1.f;
        if (mCycleCounter > 0.f)
          mCycleFinished = true;
      }
      if (mMode == 0 && mCycleFinished) {
        mFreePhase = Frac(mPhaseInit + kJustBelowOne);
        trigger[i] = 0.f;
      } else {
        mFreePhase = mCycleStartPending ? Frac(mPhaseInit) : Frac(mFreePhase + 1.0 + increment);
      }
      cycle[i] = mCycleCounter;
      mPreviousRate = rate[i];
      newPhase = mFreePhase;
    }
    mCycleStartPending = false;
    phase[i] = ClampPhase(newPhase);
    mBeatAccumulator = beat;
    beat += bps;
  }

  // 10.
  ProcessContext valueContext = context;
  valueContext.mNbFrames = count;
  Render(valueContext);
  return true;
}

} // namespace Norvane::dsp
