// The phase generator as it was before its free-running ramp took the shorter wrap: kept for the
// bit-for-bit comparison only.

#include "tests/lumicore/oscillators/reference/PolyBlepPhaseGen.h"

#include "dsp/Lanes4.h"
#include "dsp/PolyBlepResiduals.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Norvane::Reference {

using namespace ::Norvane::dsp;

using PolyBlep::CleanIncrement;
using PolyBlep::kNoDiscontinuity;
using PolyBlep::WrapPhase;

namespace {

constexpr uint32_t kMinDiscard = 4;

inline uint32_t RoundUp4(uint32_t n) { return (n + 3u) & ~3u; }

inline bool IsOn(ModuleParam& param) { return param.GetPlain() >= 0.5f; }

inline const float* InputAt(const ProcessContext& context, uint32_t index) {
  return index < context.mNbInputs && context.mInputs != nullptr ? context.mInputs[index] : nullptr;
}

inline float* OutputAt(const ProcessContext& context, uint32_t index) {
  return index < context.mNbOutputs && context.mOutputs != nullptr ? context.mOutputs[index] : nullptr;
}

inline void Fill(float* destination, uint32_t count, float value) { std::fill_n(destination, count, value); }

} // namespace

template <uint32_t Voices>
PolyBlepPhaseGenBase<Voices>::PolyBlepPhaseGenBase(std::string name)
    : UnitModule(std::move(name), kNbInputs, kNbOutputs, kParamCount), mDiscard(kMinDiscard) {
  const auto& names = kReferencePhaseGenParamNames;
  AddParameter(ModuleParam(std::string(names[kOn])));
  AddParameter(ModuleParam(std::string(names[kFrequency]), 1, 0.01f, 40000.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kPhase0])));
  AddParameter(ModuleParam(std::string(names[kHSMaster])));
  AddParameter(ModuleParam(std::string(names[kHSSlave])));
  AddParameter(ModuleParam(std::string(names[kHSPhase0])));
  AddParameter(ModuleParam(std::string(names[kFMOn])));
  SetParameter(kPhase0, 0.f);
}

template <uint32_t Voices>
void PolyBlepPhaseGenBase<Voices>::OnPrepare(float sampleRate, uint32_t blockSize) {
  mSampleRate = sampleRate;
  // A rate that is not a positive number would make every increment infinite.
  mInvSampleRate = sampleRate > 0.f && std::isfinite(sampleRate) ? 1.f / sampleRate : 0.f;
  mDiscard.Resize(RoundUp4(std::max(blockSize, kMinDiscard)));
}

template <uint32_t Voices>
void PolyBlepPhaseGenBase<Voices>::OnReset(bool /*markChanged*/) {
  mPhase = mParams[kPhase0].GetNormalized();
}

template <uint32_t Voices>
bool PolyBlepPhaseGenBase<Voices>::UpdateParameters(ProcessContext& /*context*/) {
  if (!mAnyChanged)
    return true;
  if (IsChanged(kOn)) {
    mRunning = IsOn(mParams[kOn]);
    mPhase = mParams[kPhase0].GetNormalized();
  }
  if (IsChanged(kFrequency)) {
    mFrequency = mParams[kFrequency].GetPlain();
    mIncrement = CleanIncrement(mFrequency * mInvSampleRate);
    if (mIncrement != 0.f)
      mSamplesPerCycle = 1.f / std::fabs(mIncrement);
  }
  if (IsChanged(kFMOn))
    mFM = IsOn(mParams[kFMOn]);
  if (IsChanged(kHSMaster))
    mMaster = IsOn(mParams[kHSMaster]);
  if (IsChanged(kHSSlave))
    mSlave = IsOn(mParams[kHSSlave]);
  if (IsChanged(kHSPhase0))
    mRestartPhase = mParams[kHSPhase0].GetPlain();
  return true;
}

template <uint32_t Voices>
bool PolyBlepPhaseGenBase<Voices>::Process(ProcessContext& context) {
  const uint32_t count = context.mNbFrames;
  Channels io{};
  for (uint32_t j = 0; j < kNbInputs; ++j)
    io.in[j] = InputAt(context, j);
  bool complete = true;
  for (uint32_t j = 0; j < kNbOutputs; ++j) {
    io.out[j] = OutputAt(context, j);
    complete = complete && io.out[j] != nullptr;
  }
  const bool slave = mSlave && io.in[0] != nullptr && io.in[1] != nullptr && io.in[2] != nullptr;
  const bool fm = mFM && io.in[3] != nullptr;

  if (complete) {
    Render(io, count, slave, fm);
    return true;
  }
  // Outputs the context lacks are written into the discard buffer, a block of its size at a time.
  const auto chunk = static_cast<uint32_t>(mDiscard.Size());
  for (uint32_t start = 0; start < count; start += chunk) {
    Channels part{};
    for (uint32_t j = 0; j < kNbInputs; ++j)
      part.in[j] = io.in[j] != nullptr ? io.in[j] + start : nullptr;
    for (uint32_t j = 0; j < kNbOutputs; ++j)
      part.out[j] = io.out[j] != nullptr ? io.out[j] + start : mDiscard.Data();
    Render(part, std::min(chunk, count - start), slave, fm);
  }
  return true;
}

template <uint32_t Voices>
void PolyBlepPhaseGenBase<Voices>::Render(const Channels& io, uint32_t count, bool slave, bool fm) {
  if (!mRunning)
    RenderStopped(io, count);
  else if (!mMaster && !slave)
    RenderFree(io, count, fm);
  else if (!slave)
    RenderMaster(io, count, fm);
  else if (!mMaster)
    RenderSlave(io, count, fm);
  else
    RenderMasterSlave(io, count, fm);
}

template <uint32_t Voices>
float PolyBlepPhaseGenBase<Voices>::IncrementAt(const Channels& io, uint32_t i, bool fm) const {
  return fm ? CleanIncrement(mIncrement + io.in[3][i] * mInvSampleRate) : mIncrement;
}

template <uint32_t Voices>
void PolyBlepPhaseGenBase<Voices>::RenderStopped(const Channels& io, uint32_t count) {
  Fill(io.out[0], count, 0.f);
  Fill(io.out[1], count, 0.f);
  Fill(io.out[2], count, 0.f);
  Fill(io.out[3], count, kNoDiscontinuity);
  Fill(io.out[4], count, kNoDiscontinuity);
}

template <uint32_t Voices>
void PolyBlepPhaseGenBase<Voices>::RenderFree(const Channels& io, uint32_t count, bool fm) {
  float* phaseOut = io.out[0];
  if (fm) {
    for (uint32_t i = 0; i < count; ++i) {
      const float increment = IncrementAt(io, i, fm);
      mPhase = WrapPhase(mPhase + increment);
      phaseOut[i] = mPhase;
      io.out[1][i] = increment;
    }
  } else if (mIncrement == 0.f) {
    Fill(phaseOut, count, mPhase);
    Fill(io.out[1], count, 0.f);
  } else {
    // Four consecutive samples per vector; each lane moves by four increments per group.
    const float increment = mIncrement;
    Lanes4 ramp = WrapPhase(Lanes4(mPhase) + Lanes4(increment) * Lanes4(_mm_setr_ps(1.f, 2.f, 3.f, 4.f)));
    const Lanes4 step(4.f * increment);
    const uint32_t vectorCount = count & ~3u;
    for (uint32_t i = 0; i < vectorCount; i += 4) {
      ramp.Store(phaseOut + i);
      ramp = WrapPhase(ramp + step);
    }
    if (vectorCount > 0)
      mPhase = phaseOut[vectorCount - 1];
    for (uint32_t i = vectorCount; i < count; ++i) {
      mPhase = WrapPhase(mPhase + increment);
      phaseOut[i] = mPhase;
    }
    Fill(io.out[1], count, increment);
  }
  Fill(io.out[2], count, 0.f);
  Fill(io.out[3], count, kNoDiscontinuity);
  Fill(io.out[4], count, kNoDiscontinuity);
}

template <uint32_t Voices>
void PolyBlepPhaseGenBase<Voices>::RenderMaster(const Channels& io, uint32_t count, bool fm) {
  for (uint32_t i = 0; i < count; ++i) {
    const float increment = IncrementAt(io, i, fm);
    io.out[1][i] = increment;
    if (increment == 0.f) {
      io.out[0][i] = mPhase;
      io.out[2][i] = 0.f;
      io.out[3][i] = kNoDiscontinuity;
      io.out[4][i] = kNoDiscontinuity;
      continue;
    }
    const float x = mPhase + increment;
    mPhase = WrapPhase(x);
    io.out[0][i] = mPhase;
    io.out[2][i] = x != mPhase ? 1.f : 0.f;
    const float ahead = increment > 0.f ? 1.f - mPhase : mPhase;
    const float behind = increment > 0.f ? mPhase : 1.f - mPhase;
    if (fm) {
      const float magnitude = std::fabs(increment);
      io.out[3][i] = ahead / magnitude;
      io.out[4][i] = behind / magnitude;
    } else {
      io.out[3][i] = ahead * mSamplesPerCycle;
      io.out[4][i] = behind * mSamplesPerCycle;
    }
  }
}

template <uint32_t Voices>
void PolyBlepPhaseGenBase<Voices>::RenderSlave(const Channels& io, uint32_t count, bool fm) {
  for (uint32_t i = 0; i < count; ++i) {
    const float sync = io.in[0][i];
    const float toNext = io.in[1][i];
    const float since = io.in[2][i];
    const float increment = IncrementAt(io, i, fm);
    if (sync != 0.f)
      mPhase = increment == 0.f ? mRestartPhase : WrapPhase(mRestartPhase + increment * since);
    else if (increment != 0.f)
      mPhase = WrapPhase(mPhase + increment);
    io.out[0][i] = mPhase;
    io.out[1][i] = increment;
    io.out[2][i] = sync;
    io.out[3][i] = toNext;
    io.out[4][i] = since;
  }
}

template <uint32_t Voices>
void PolyBlepPhaseGenBase<Voices>::RenderMasterSlave(const Channels& io, uint32_t count, bool fm) {
  for (uint32_t i = 0; i < count; ++i) {
    const float sync = io.in[0][i];
    const float toNext = io.in[1][i];
    const float since = io.in[2][i];
    const float increment = IncrementAt(io, i, fm);
    io.out[1][i] = increment;
    if (increment == 0.f) {
      if (sync != 0.f)
        mPhase = mRestartPhase;
      io.out[0][i] = mPhase;
      io.out[2][i] = sync;
      io.out[3][i] = toNext;
      io.out[4][i] = since;
      continue;
    }
    float flag = 1.f;
    if (sync != 0.f) {
      mPhase = WrapPhase(mRestartPhase + increment * since);
    } else {
      const float x = mPhase + increment;
      mPhase = WrapPhase(x);
      flag = x != mPhase ? 1.f : 0.f;
    }
    io.out[0][i] = mPhase;
    io.out[2][i] = flag;
    const float ahead = increment > 0.f ? 1.f - mPhase : mPhase;
    const float behind = increment > 0.f ? mPhase : 1.f - mPhase;
    float toOwn, sinceOwn;
    if (fm) {
      const float magnitude = std::fabs(increment);
      toOwn = ahead / magnitude;
      sinceOwn = behind / magnitude;
    } else {
      toOwn = ahead * mSamplesPerCycle;
      sinceOwn = behind * mSamplesPerCycle;
    }
    io.out[3][i] = std::min(toOwn, toNext);
    io.out[4][i] = std::min(sinceOwn, since);
  }
}

template class PolyBlepPhaseGenBase<1>;

} // namespace Norvane::Reference
