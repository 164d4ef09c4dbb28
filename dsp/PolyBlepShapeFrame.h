#pragma once

// The frame every PolyBLEP shape module (square, saw, triangle) stands on: its switches, the
// hard-sync bookkeeping of the phases the slave had just before its restarts, the dispatch by
// switches, and the block structure of the four-lane loops. A shape supplies only its kernels.
//
// Input channels, as a phase generator produces them: 0 phase p in [0, 1); 1 increment
// (cycles per sample, signed); 2 restart flag; 3 samples to the next restart; 4 samples since
// the last restart; 5 width modulation (shapes with a width). Inputs 2 to 4 are read only with
// "HSSlave", input 5 only with "PWMOn"; a context that lacks one of them (too few inputs or a
// null entry) turns that feature off for the block. Output 0 is the waveform.
//
// B0 is the phase the slave had just before its most recent restart, B1 the phase it is
// predicted to have just before its next one; both persist across blocks so that a restart near
// a block boundary is corrected on both sides.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Norvane::dsp {

// Parameter lists of the shapes with and without a width.
inline constexpr std::array<std::string_view, 7> kPolyBlepWidthShapeParamNames = {
    "on", "HSSlave", "HSPhase0", "AAOn", "PulseWidth", "PWMOn", "FMOn"};
inline constexpr std::array<std::string_view, 5> kPolyBlepSawParamNames = {"on", "HSSlave", "HSPhase0", "AAOn",
                                                                          "FMOn"};

class PolyBlepShapeFrame : public UnitModule {
public:
  static constexpr uint32_t kNoParam = 0xFFFFFFFFu;

  // Where a shape keeps its switches in its parameter list.
  struct Layout {
    uint32_t on;
    uint32_t slave;
    uint32_t restartPhase;
    uint32_t antiAliasing;
    uint32_t fm;
    uint32_t pwm; // kNoParam for a shape without a width input
  };

  // One block's channels as the kernels see them. `restart`, `toNext` and `sinceLast` are null
  // when not slave, `width` when not PWM; `b0` and `b1` hold B0 and B1 per sample on the
  // four-lane slave path.
  struct Io {
    const float* phase;
    const float* increment;
    const float* restart;
    const float* toNext;
    const float* sinceLast;
    const float* width;
    const float* b0;
    const float* b1;
    float* out;
  };

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  // B0 and the scratch buffers cleared; B1 is kept.
  void OnReset(bool markChanged) override;
  bool Process(ProcessContext& context) final;

  float GetB0() const { return mB0; }
  float GetB1() const { return mB1; }

protected:
  PolyBlepShapeFrame(std::string name, uint32_t nbInputs, std::span<const std::string_view> paramNames,
                     Layout layout);

  // The switches and the restart phase, in the order "on", "HSSlave", "AAOn", "PWMOn", "FMOn",
  // "HSPhase0"; true when the restart phase changed. Switching "on" or "HSSlave" clears B0 and
  // the scratch buffers.
  bool UpdateSwitches();

  // Kernels. `count` is a multiple of 4 for the four-lane ones (the frame pads a last partial
  // group); RenderFree gets a non-zero increment; RenderSlave runs after the pre-pass has filled
  // io.b0 and io.b1 for the block increment; RenderSlaveFM keeps the books itself with
  // AdvanceRestartPhases.
  virtual void RenderNaive(const Io& io, uint32_t count) = 0;
  virtual void RenderFree(const Io& io, uint32_t count, float increment) = 0;
  virtual void RenderFreeFM(const Io& io, uint32_t count) = 0;
  virtual void RenderSlave(const Io& io, uint32_t count, float increment) = 0;
  virtual void RenderSlaveFM(const Io& io, uint32_t count) = 0;

  // One sample of bookkeeping: a restart makes the predicted phase the last one; a restart less
  // than two samples ahead updates the prediction.
  void AdvanceRestartPhases(float restart, float toNext, float phase, float increment);

  float mRestartPhase = -1.f; // h
  float mOneMinusRestartPhase = 2.f;
  float mB0 = 0.f;
  float mB1 = 0.f;
  bool mOn = false;
  bool mSlave = false;
  bool mAntiAliasing = false;
  bool mPwm = false;
  bool mFm = false;

private:
  template <class Render>
  void RunGroups(const Io& io, uint32_t count, Render&& render);
  void ClearRestartMemory();
  // The slave path without FM: pre-pass and four-lane pass, a scratch length at a time.
  void RenderSlaveBlocks(const Io& io, uint32_t count);

  Layout mLayout;
  uint32_t mBlockLength = 0;
  // B0 per sample, then B1 per sample, mScratchStride floats each.
  AlignedFloatBuffer mScratch;
  uint32_t mScratchStride = 0;
};

} // namespace Norvane::dsp
