// The phase generator as it was before its free-running ramp took the shorter wrap: kept for the
// bit-for-bit comparison only.

#pragma once

// The phase half of a PolyBLEP oscillator: accumulates the phase, takes linear FM in Hz, and
// reports its discontinuities (wraps, and hard-sync restarts) with their sub-sample timing so
// that a shape module can band-limit them. As hard-sync master it publishes its wraps; as slave
// it restarts at the exact sub-sample instant of the master's wraps.
//
// Channels (one float per sample):
//   input 0  master wrap flag (non-zero on the master's wrap sample)      read only as slave
//   input 1  samples to the master's next wrap                            read only as slave
//   input 2  samples since the master's last wrap                         read only as slave
//   input 3  frequency modulation in Hz                                   read only with "FMOn"
//   output 0 phase after this sample's advance, in [0, 1)
//   output 1 increment used for this sample, cycles per sample
//   output 2 1.0 when this sample wrapped or restarted, else 0.0
//   output 3 samples to the next discontinuity (largest float when none is tracked)
//   output 4 samples since the last discontinuity (largest float when none is tracked)
// Outputs 2 to 4 may share the buffers of inputs 0 to 2: each sample reads before it writes.
// A switched input that the context does not provide (too few inputs, or a null entry) turns its
// feature off for the block.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Norvane::Reference {

using namespace ::Norvane::dsp;

inline constexpr std::array<std::string_view, 7> kReferencePhaseGenParamNames = {
    "on", "frequency", "Phase0", "HSMaster", "HSSlave", "HSPhase0", "FMOn"};

template <uint32_t Voices>
class PolyBlepPhaseGenBase : public UnitModule {
  static_assert(Voices == 1, "one oscillator per module");

public:
  enum ParamIndex : uint32_t { kOn, kFrequency, kPhase0, kHSMaster, kHSSlave, kHSPhase0, kFMOn };
  static constexpr uint32_t kParamCount = 7;
  static constexpr uint32_t kNbInputs = 4;
  static constexpr uint32_t kNbOutputs = 5;

  explicit PolyBlepPhaseGenBase(std::string name = {});

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  // The phase restarts at "Phase0".
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  float GetPhase() const { return mPhase; }
  float GetIncrement() const { return mIncrement; }

private:
  struct Channels {
    const float* in[kNbInputs];
    float* out[kNbOutputs];
  };

  void Render(const Channels& io, uint32_t count, bool slave, bool fm);
  void RenderStopped(const Channels& io, uint32_t count);
  void RenderFree(const Channels& io, uint32_t count, bool fm);
  void RenderMaster(const Channels& io, uint32_t count, bool fm);
  void RenderSlave(const Channels& io, uint32_t count, bool fm);
  void RenderMasterSlave(const Channels& io, uint32_t count, bool fm);
  float IncrementAt(const Channels& io, uint32_t i, bool fm) const;

  float mSampleRate = 0.f;
  float mInvSampleRate = 0.f; // 0 until prepared: the phase stands still
  float mFrequency = -1.f;
  float mRestartPhase = -1.f; // h
  float mIncrement = 0.f;     // base increment, cycles per sample
  float mSamplesPerCycle = 0.f; // 1 / |increment|, kept while the frequency is 0
  float mPhase = 0.f;
  bool mRunning = false;
  bool mMaster = false;
  bool mSlave = false;
  bool mFM = false;
  // Receives the outputs a context does not provide.
  AlignedFloatBuffer mDiscard;
};

extern template class PolyBlepPhaseGenBase<1>;

} // namespace Norvane::Reference
