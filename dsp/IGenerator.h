#pragma once

// A phase generator: a phase in 0 .. 1 advancing at a rate in hertz or, synced, as a note
// length at the host tempo (straight, triplet, dotted), free running, for one cycle, or locked
// to the host's song position, with swing, keyboard tracking and gate restart. Per computed
// value it reports the phase, a trigger at each cycle start and the cycle count; a derived class
// turns these into output in Render.
//
// Inputs are modulation buffers (the float before the first value is the route marker). At
// control rate one value stands for the whole block.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Norvane::dsp {

class IGenerator : public UnitModule {
public:
  enum GeneratorParam : uint32_t {
    kMode = 0, // 0 one cycle then hold, 1 free running, 2 locked to the song position
    kMidiSync,
    kRateUnSynced,
    kRateSynced,
    kAllRateSynced,
    kRateSyncedType,
    kPhaseInit,
    kKbTracking,
    kKbTrackingAmount,
    kKbTrackingFreq,
    kGateIn,
    kControlRate,
    kSppHardFollow,
    kSwing,
    kGeneratorParamCount
  };

  // How a modulation input moves the rate.
  enum RateModulation : int32_t { kRateModNone = 0, kRateModPerSample = 1, kRateModPerBlock = 2 };

  // Creates the generator's fourteen parameters; `paramCapacity` (at least 14) reserves room for
  // the derived class's own.
  IGenerator(std::string name, uint32_t nbInputs, uint32_t nbOutputs, uint32_t paramCapacity);

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  // A block larger than the prepared one (or a generator never prepared) clears the outputs and
  // returns false.
  bool Process(ProcessContext& context) override;

  // Starts a new cycle: the next value is a cycle start.
  virtual void Restart();
  // Turns the phase arrays into output; the context's frame count is the number of computed
  // values (1 at control rate).
  virtual void Render(ProcessContext& context) = 0;
  // The current rate from the parameters: hertz, or note length x type factor when synced.
  virtual void UpdateRate();
  // Fills the rate array for the block.
  virtual void ComputeRate(ProcessContext& context);

  // Replaces the note-length table (whole notes) and rebuilds the all-rates table from
  // `allRatesSource`, or from the note lengths when it is empty; "RateSynced" and
  // "AllRateSynced" become stepped over them. Throws CException for an empty table or a length
  // that is not a positive finite number. Not for the audio thread.
  void SetSyncedRates(std::span<const float> noteLengths, std::span<const float> allRatesSource = {});

  // The work arrays of the last block (valid after Prepare; one entry per computed value).
  const float* GetRates() const { return mWork.Data(); }
  const float* GetPhases() const { return mWork.Data() + mWorkStride; }
  const float* GetTriggers() const { return mWork.Data() + 2 * mWorkStride; }
  const float* GetCycles() const { return mWork.Data() + 3 * mWorkStride; }

  const std::vector<float>& GetNoteLengths() const { return mNoteLengths; }
  const std::vector<float>& GetAllRates() const { return mAllRates; }
  float GetCurrentRate() const { return mCurrentRate; }
  float GetCycleCounter() const { return mCycleCounter; }
  double GetBeatAccumulator() const { return mBeatAccumulator; }
  double GetSyncOffset() const { return mSyncOffset; }
  bool IsCycleFinished() const { return mCycleFinished; }

  static constexpr float kTypeFactors[3] = {1.0f, 0.6666667f, 1.5f};

protected:
  float* Rates() { return mWork.Data(); }
  float* Phases() { return mWork.Data() + mWorkStride; }
  float* Triggers() { return mWork.Data() + 2 * mWorkStride; }
  float* Cycles() { return mWork.Data() + 3 * mWorkStride; }

  // A synced rate from a plain index into the table in use.
  float SyncedRate(float index) const;
  const std::vector<float>& RateTable() const { return mRateParamIndex == kAllRateSynced ? mAllRates : mNoteLengths; }

  double mBeatAccumulator = 0.0; // song position (quarter notes) reached by the previous value
  double mSyncedPhase = 0.0;
  double mFreePhase = 0.0;
  uint32_t mMaxBlockSize = 1;
  float mCurrentRate = 1.f;
  std::vector<float> mNoteLengths;
  // Rate, phase, trigger and cycle arrays of mWorkStride floats each.
  AlignedFloatBuffer mWork;
  size_t mWorkStride = 0;
  double mInvMinuteSamples = 1.0; // 1 / (60 x sample rate)
  double mBeatsPerSample = 0.0;
  double mSyncOffset = 0.0; // song position of the last resynchronisation
  float mLastPosition = 0.f;
  int32_t mMode = 0;
  float mTypeFactor = 1.f;
  float mSampleRate = 1.f;
  float mPreviousRate = 1.f;
  float mPhaseInitCycles = 0.f;
  double mPhaseInit = 0.0;
  double mOneMinusPhaseInit = 1.0;
  float mTempo = 1.f;
  float mCycleCounter = 0.f;
  int32_t mRateModulation = kRateModNone;
  uint32_t mRateModInput = 0;
  std::vector<float> mAllRates;
  uint32_t mRateParamIndex = kRateSynced; // selects the table in use
  float mSwingRatio = 0.5f;
  bool mSwingOn = false;
  bool mResyncPending = false;
  bool mSynced = false;
  bool mCycleFinished = false;
  bool mWasPlaying = false;
  bool mControlRate = false;
  bool mHardFollow = false;
  // Set by a resynchronisation that places the phase one step before its start: the next
  // value is a cycle start at exactly the start phase, whatever the rounding of the crossing
  // test.
  bool mCycleStartPending = false;
};

} // namespace Norvane::dsp
